// A status readout makes room for its text: at once for a longer text, within a second for a
// wider one of the same length, and never shrinks, so the bar is not laid out again for
// every text.

#include "ui/statusreadout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTest>

class StatusReadoutTest : public QObject
{
    Q_OBJECT

private slots:
    void makesRoomForItsText();
};

void StatusReadoutTest::makesRoomForItsText()
{
    QWidget bar;
    auto *layout = new QHBoxLayout(&bar);
    auto *readout = new StatusReadout(StatusReadout::Width::FitText, &bar);
    layout->addWidget(readout);
    layout->addStretch(1);
    bar.resize(600, 30);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QLabel *label = readout->label();

    const auto fits = [readout, label] {
        return readout->width() >= label->sizeHint().width() &&
               readout->sizeHint().width() >= label->sizeHint().width();
    };
    label->setText(QStringLiteral("<b>12</b> / 3 Kb"));
    QTRY_VERIFY_WITH_TIMEOUT(fits(), 200);              // longer than before: measured at once
    label->setText(QStringLiteral("<b>WW</b> / 3 Kb")); // as long, but wider
    QTRY_VERIFY_WITH_TIMEOUT(fits(), 2000);
    const int widest = readout->sizeHint().width();
    label->setText(QStringLiteral("1"));
    QTest::qWait(1200);
    QCOMPARE(readout->sizeHint().width(), widest);
}

QTEST_MAIN(StatusReadoutTest)
#include "test_statusreadout.moc"
