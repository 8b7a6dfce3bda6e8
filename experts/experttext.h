#pragma once

#include <QString>

// What of an expert's texts the terminal shows: a Print, Alert or console line at most
// maxLineChars characters, a comment at most maxCommentChars characters on maxCommentLines
// lines. A cut text ends in "…", and a cut never splits a character made of two UTF-16 units.
namespace ExpertText {

constexpr qsizetype maxLineChars = 1000;
constexpr qsizetype maxCommentChars = 4000;
constexpr qsizetype maxCommentLines = 40;

QString line(const QString &text);
QString comment(const QString &text);

} // namespace ExpertText
