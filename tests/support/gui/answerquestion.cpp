#include "answerquestion.h"

#include "whenmodal.h"

#include <QAbstractButton>

void answerQuestion(QMessageBox::StandardButton button, QString *text)
{
    whenModal<QMessageBox>([button, text](QMessageBox *box) {
        *text = box->text();
        box->button(button)->click();
    });
}
