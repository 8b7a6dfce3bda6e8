#include "chart/datawindow.h"

#include "chart/chartwidget.h"
#include "net/records.h"

#include <QDateTime>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

DataWindow::DataWindow(ChartWidget *chart, const QString &symbol, int digits, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_chart(chart), m_symbol(symbol),
      m_digits(digits)
{
    setWindowTitle(tr("Data Window"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_label = new QLabel(tr("Hover over the chart..."), this);
    m_label->setTextFormat(Qt::RichText);
    m_label->setMinimumWidth(200);
    layout->addWidget(m_label);
    m_timer = new QTimer(this);
    m_timer->setInterval(150);
    connect(m_timer, &QTimer::timeout, this, &DataWindow::refresh);
    m_timer->start();
    resize(220, 160);
}

DataWindow::~DataWindow() = default;

QString DataWindow::indicatorLines() const
{
    // Every indicator's value at the same bar, one line each, after the bar's own.
    QString lines;
    const qsizetype index = m_chart->hoveredIndex();
    for (const auto &[name, value] : m_chart->indicatorReadings(index))
        lines += QStringLiteral("<br>%1: %2").arg(name.toHtmlEscaped(), value.toHtmlEscaped());
    return lines;
}

void DataWindow::refresh()
{
    qint64 time = 0;
    double open = 0, high = 0, low = 0, close = 0;
    int volume = 0;
    if (!m_chart || !m_chart->hoveredCandle(&time, &open, &high, &low, &close, &volume)) {
        m_label->setText(tr("Hover over the chart..."));
        return;
    }
    const QString date =
        QDateTime::fromMSecsSinceEpoch(time, Qt::UTC).toString(u"yyyy.MM.dd HH:mm");
    // The symbol is the server's text: escaped, so it cannot add markup to the label.
    m_label->setText(tr("<b>%1</b><br>Date: %2<br>Open: %3<br>High: %4<br>Low: %5<br>Close: "
                        "%6<br>Volume: %7")
                         .arg(m_symbol.toHtmlEscaped(), date, formatPrice(open, m_digits),
                              formatPrice(high, m_digits), formatPrice(low, m_digits),
                              formatPrice(close, m_digits))
                         .arg(volume) +
                     indicatorLines());
}
