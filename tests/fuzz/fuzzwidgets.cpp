#include "fuzzwidgets.h"

#include <QApplication>

void ensureFuzzWidgetApplication()
{
    if (QApplication::instance())
        return;
    // Nothing is shown: the targets paint into images.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "korvane-fuzz";
    static char *argv[] = {name, nullptr};
    // Never destroyed: static destructors would tear down the toolkit's font caches after the
    // threads they belong to. Whatever it holds stays reachable.
    static QApplication *app = new QApplication(argc, argv);
    Q_UNUSED(app)
}
