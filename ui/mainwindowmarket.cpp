#include "ui/mainwindow.h"

#include "look/brandimages.h"
#include "net/records.h"

#include <QCoreApplication>
#include <QMessageBox>

// Market windows (Popup Prices, Depth of Market), the symbol specification, the guide and the
// about box.

namespace {

QString shortestNumber(double value)
{
    return QString::number(value, 'g', 15);
}

} // namespace

void MainWindow::togglePopupPrices()
{
}

void MainWindow::toggleDepthOfMarket()
{
}

void MainWindow::showSpecification(const QString &symbol)
{
    const auto found = m_symbolMap.constFind(symbol);
    if (found == m_symbolMap.constEnd())
        return;
    const QJsonObject &record = *found;
    auto number = [&record](const char *key) {
        return shortestNumber(jsonNumber(record.value(QLatin1String(key))));
    };
    // Server texts are escaped: the box shows rich text.
    const QString text =
        tr("<b>%1</b> — %2<br><br><table cellspacing='6'>"
           "<tr><td>Digits:</td><td align='right'>%3</td></tr>"
           "<tr><td>Contract size:</td><td align='right'>%4</td></tr>"
           "<tr><td>Commission (per lot):</td><td align='right'>%5</td></tr>"
           "<tr><td>Swap long:</td><td align='right'>%6</td></tr>"
           "<tr><td>Swap short:</td><td align='right'>%7</td></tr>"
           "<tr><td>Minimum lot:</td><td align='right'>0.01</td></tr></table>")
            .arg(symbol.toHtmlEscaped(),
                 record.value(QLatin1String("description")).toString().toHtmlEscaped(),
                 QString::number(::symbolDigits(record)), number("contractSize"),
                 number("commission"), number("swapLong"), number("swapShort"));
    QMessageBox box(QMessageBox::NoIcon, tr("Specification: %1").arg(symbol), QString(),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::RichText);
    box.setText(text);
    box.exec();
}

void MainWindow::showAbout()
{
    QMessageBox box(this);
    box.setWindowTitle(tr("About Korvane Terminal"));
    box.setIconPixmap(brandBanner(360, 90));
    box.setTextFormat(Qt::RichText);
    box.setText(tr("<b>Korvane Terminal</b> %1<br>Desktop trading terminal for the Korvane "
                   "platform.<br><br>© Korvane. All rights reserved.")
                    .arg(QCoreApplication::applicationVersion()));
    box.exec();
}
