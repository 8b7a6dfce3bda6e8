// The floor: the least a Qt Widgets program does to put a small dialog on screen.
#include "benchclock.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Login"));
    auto *layout = new QFormLayout(&dialog);
    layout->addRow(QStringLiteral("E-mail:"), new QLineEdit(&dialog));
    auto *password = new QLineEdit(&dialog);
    password->setEchoMode(QLineEdit::Password);
    layout->addRow(QStringLiteral("Password:"), password);
    layout->addRow(new QCheckBox(QStringLiteral("Remember me"), &dialog));
    layout->addRow(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog));
    BenchClock::FirstPaint watcher(
        [&dialog](const QWidget *window) { return window == &dialog; },
        [&dialog](QWidget *) { QTimer::singleShot(0, &dialog, &QDialog::reject); });
    return dialog.exec() == QDialog::Accepted ? 1 : 0;
}
