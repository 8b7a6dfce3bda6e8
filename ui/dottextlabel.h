#pragma once

#include <QColor>
#include <QLabel>
#include <QStaticText>

// A status label whose rich text is a coloured dot and a plain text after it:
// "<span style='color:#rrggbb'>●</span> text", the text escaped for markup. A rich text label
// parses and lays its markup out as a document on every new text; the traffic changes with
// every message of the feed. This one paints the dot and the text itself, laid out once per
// text. Any other text is painted by the label as usual; the text, its size and what a screen
// reader reads are the label's own.
class DotTextLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DotTextLabel)

public:
    explicit DotTextLabel(QWidget *parent = nullptr);

    struct Parts
    {
        bool valid = false;
        QColor dot;
        QString text; // unescaped
    };
    // The dot's colour and the plain text of such a rich text, or not valid.
    static Parts split(const QString &richText);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_source; // the text m_parts, m_dotText and m_rest were made from
    Parts m_parts;
    QStaticText m_dotText;
    QStaticText m_rest;
};
