#pragma once

#include <QMessageBox>
#include <QString>

// Answers the next message box with the button as soon as it is up, keeping its text.
void answerQuestion(QMessageBox::StandardButton button, QString *text);
