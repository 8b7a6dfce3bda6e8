// A status readout makes room for its text: at once for a longer text, within a second for a
// wider one of the same length, and never shrinks, so the bar is not laid out again for
// every text. A text given for the next frame is the label's at once but painted only with
// the window's next frame, or after a short while when no frame comes.

#include "paintcounter.h"
#include "ui/statusreadout.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>

class StatusReadoutTest : public QObject
{
    Q_OBJECT

private slots:
    void makesRoomForItsText();
    void paintsAHeldTextWithTheNextFrame();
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

void StatusReadoutTest::paintsAHeldTextWithTheNextFrame()
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *other = new QLabel(QStringLiteral("other"), &window);
    auto *readout = new StatusReadout(StatusReadout::Width::FitText, &window);
    layout->addWidget(other);
    layout->addWidget(readout);
    QLabel *label = readout->label();
    // Room for the texts below from the start: their arrival lays nothing out.
    label->setText(QStringLiteral("00 / 0 Kb"));
    window.resize(400, 30);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);
    const PaintCounter labelPaints(label);

    const auto settled = [] { QCoreApplication::sendPostedEvents(); };
    readout->setTextWithNextFrame(QStringLiteral("12 / 0 Kb"));
    QCOMPARE(label->text(), QStringLiteral("12 / 0 Kb"));
    settled();
    QCOMPARE(labelPaints.paints, 0); // the new text asked for no frame of its own

    other->update(); // a frame for something else paints the label too
    settled();
    QCOMPARE(labelPaints.paints, 1);
    other->update(); // and only once
    settled();
    QCOMPARE(labelPaints.paints, 1);
    QElapsedTimer sincePaint;
    sincePaint.start();

    // A text soon after: frames within the gap leave it held, a later one or the limit paints
    // it.
    readout->setTextWithNextFrame(QStringLiteral("14 / 0 Kb"));
    other->update();
    settled();
    if (sincePaint.elapsed() < StatusReadout::repaintGapMs)
        QCOMPARE(labelPaints.paints, 1);
    QTRY_COMPARE_WITH_TIMEOUT(labelPaints.paints, 2,
                              (StatusReadout::repaintGapMs + StatusReadout::heldRepaintMs) * 20);
    QVERIFY(sincePaint.elapsed() >= StatusReadout::repaintGapMs);
    QTest::qWait(StatusReadout::repaintGapMs); // the next text is not held for the gap

    // With no other frame, the label is painted after a short while anyway.
    readout->setTextWithNextFrame(QStringLiteral("13 / 0 Kb"));
    settled();
    QCOMPARE(labelPaints.paints, 2);
    QTRY_COMPARE_WITH_TIMEOUT(labelPaints.paints, 3, StatusReadout::heldRepaintMs * 20);
    // The same text again changes nothing.
    readout->setTextWithNextFrame(QStringLiteral("13 / 0 Kb"));
    QTest::qWait(StatusReadout::heldRepaintMs * 2);
    QCOMPARE(labelPaints.paints, 3);
}

QTEST_MAIN(StatusReadoutTest)
#include "test_statusreadout.moc"
