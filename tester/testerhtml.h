#pragma once

#include "experts/testerreport.h"

#include <QByteArray>

// A report as one self-contained HTML page for the command line: the figures, the verdict, the
// equity and balance curve as inline SVG, and the trades. Made without any painting, so it
// needs no display.
namespace TesterHtml {

QByteArray page(const TesterReport &report);

} // namespace TesterHtml
