/*
 * Finds a top-level `var Inputs = { ... }` by walking the source's tokens, and rewrites that
 * object with other values. parse() drives a Scanner over the text, counts nesting and hands the
 * opening brace to readObject(), which gathers the members and the literal's begin and end.
 * apply() parses first, merges the overrides into the declared list, then puts the text from
 * literal() between the untouched parts before and after. Failures travel as text in
 * Declared::error, and apply() answers them by returning the source as it came.
 */
#include "tester/testerinputs.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

namespace TesterInputs {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("TesterInputs", text);
}

bool isIdentStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'$';
}

bool isIdentPart(QChar c)
{
    return isIdentStart(c) || c.isDigit();
}

// Reads the source as far as the tokens matter: comments, strings and template texts are
// skipped, braces, brackets and parentheses counted.
class Scanner
{
public:
    // Keeps a reference, so the source must outlive the scanner.
    explicit Scanner(const QString &source) : m_s(source) {}

    // Past whitespace and comments; false at the end.
    bool skipSpace()
    {
        while (m_pos < m_s.size()) {
            const QChar c = m_s.at(m_pos);
            if (c.isSpace()) {
                ++m_pos;
            } else if (c == u'/' && peek(1) == u'/') {
                while (m_pos < m_s.size() && m_s.at(m_pos) != u'\n')
                    ++m_pos;
            } else if (c == u'/' && peek(1) == u'*') {
                // The search starts after both opening characters, so the opening star cannot
                // double as the closing one. A comment with no end takes the rest of the source.
                const qsizetype end = m_s.indexOf(QStringLiteral("*/"), m_pos + 2);
                m_pos = end < 0 ? m_s.size() : end + 2;
            } else {
                return true;
            }
        }
        return false;
    }

    QChar peek(qsizetype ahead = 0) const
    {
        // Beyond the end this is a null character, which matches none of the symbols compared
        // against, so callers may look ahead freely.
        return m_pos + ahead < m_s.size() ? m_s.at(m_pos + ahead) : QChar();
    }

    // Empty, with the position unmoved, when no name starts here; readObject() relies on that to
    // spot a missing name.
    QString identifier()
    {
        const qsizetype start = m_pos;
        if (m_pos < m_s.size() && isIdentStart(m_s.at(m_pos))) {
            while (m_pos < m_s.size() && isIdentPart(m_s.at(m_pos)))
                ++m_pos;
        }
        return m_s.mid(start, m_pos - start);
    }

    // A quoted text at the position, escapes read; false when it does not end.
    bool quoted(QString *out)
    {
        // The caller has checked that a quote stands here. The same character must close the text,
        // so the other kind may appear inside. *out is written only on success, but the position
        // moves either way.
        const QChar quote = m_s.at(m_pos++);
        QString text;
        while (m_pos < m_s.size()) {
            const QChar c = m_s.at(m_pos++);
            if (c == quote) {
                *out = text;
                return true;
            }
            if (c == u'\n')
                return false;
            if (c == u'\\' && m_pos < m_s.size()) {
                const QChar e = m_s.at(m_pos++);
                switch (e.unicode()) {
                case 'n':
                    text += u'\n';
                    break;
                case 't':
                    text += u'\t';
                    break;
                // Covers an escaped quote or backslash: the backslash is dropped and the character
                // kept without ending the text.
                default:
                    text += e;
                }
                continue;
            }
            text += c;
        }
        return false;
    }

    // Skips a template text or a regular-expression-free token; used between declarations.
    void skipToken()
    {
        const QChar c = peek();
        if (c == u'"' || c == u'\'') {
            QString ignored;
            if (!quoted(&ignored))
                ++m_pos;
            return;
        }
        if (c == u'`') {
            ++m_pos;
            // A backslash takes the next character with it, so an escaped backtick does not end
            // the template. The position may land beyond the source, which atEnd() and peek()
            // allow for.
            while (m_pos < m_s.size() && m_s.at(m_pos) != u'`')
                m_pos += m_s.at(m_pos) == u'\\' ? 2 : 1;
            ++m_pos;
            return;
        }
        // Taken whole, so that the end of a name such as `myvar` is not read as the word `var`.
        if (isIdentStart(c)) {
            identifier();
            return;
        }
        ++m_pos;
    }

    qsizetype pos() const { return m_pos; }
    void setPos(qsizetype pos) { m_pos = pos; }
    bool atEnd() const { return m_pos >= m_s.size(); }
    void advance() { ++m_pos; }
    const QString &text() const { return m_s; }

private:
    const QString &m_s;
    qsizetype m_pos = 0;
};

// Other words, null among them, and nested lists or objects fail. *value is set only on success.
bool readValue(Scanner &in, QJsonValue *value)
{
    const QChar c = in.peek();
    if (c == u'"' || c == u'\'') {
        QString text;
        if (!in.quoted(&text))
            return false;
        *value = text;
        return true;
    }
    if (isIdentStart(c)) {
        const QString word = in.identifier();
        if (word == u"true" || word == u"false") {
            *value = word == u"true";
            return true;
        }
        return false;
    }
    const qsizetype start = in.pos();
    if (c == u'-' || c == u'+')
        in.advance();
    // Inside the number a sign counts only right after the exponent letter: `1e-5` is read whole,
    // while `1-5` stops after the 1. Looking one character back stays in range because the
    // object's brace comes before.
    while (!in.atEnd() &&
           (in.peek().isDigit() || in.peek() == u'.' || in.peek() == u'e' || in.peek() == u'E' ||
            ((in.peek() == u'-' || in.peek() == u'+') &&
             (in.text().at(in.pos() - 1) == u'e' || in.text().at(in.pos() - 1) == u'E'))))
        in.advance();
    bool ok = false;
    const double number = in.text().mid(start, in.pos() - start).toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return false;
    *value = number;
    return true;
}

// The object literal at the scanner's `{`.
bool readObject(Scanner &in, Declared *out)
{
    // A false return with out->error still empty means that the source ran out or a quoted name
    // broke off; parse() supplies the message for that.
    out->begin = in.pos();
    in.advance();
    while (true) {
        if (!in.skipSpace())
            return false;
        // Tested at the top of each round, so `{}` and a trailing comma, as in `{ fast: 10, }`,
        // are both accepted.
        if (in.peek() == u'}') {
            in.advance();
            out->end = in.pos();
            return true;
        }
        QString name;
        if (in.peek() == u'"' || in.peek() == u'\'') {
            if (!in.quoted(&name))
                return false;
        } else {
            name = in.identifier();
        }
        if (name.isEmpty()) {
            out->error = tr("Inputs: a member without a name");
            return false;
        }
        if (!in.skipSpace() || in.peek() != u':') {
            out->error = tr("Inputs: \"%1\" has no value").arg(name);
            return false;
        }
        in.advance();
        QJsonValue value;
        if (!in.skipSpace() || !readValue(in, &value)) {
            out->error =
                tr("Inputs: the value of \"%1\" is not a number, true, false or a text").arg(name);
            return false;
        }
        // A repeated name is refused, since apply() looks inputs up by name and would override
        // just the first.
        for (const TesterInput &known : std::as_const(out->inputs)) {
            if (known.name == name) {
                out->error = tr("Inputs: \"%1\" is declared twice").arg(name);
                return false;
            }
        }
        out->inputs.append(TesterInput{name, value});
        if (!in.skipSpace())
            return false;
        if (in.peek() == u',') {
            in.advance();
            continue;
        }
        if (in.peek() != u'}') {
            out->error = tr("Inputs: expected \",\" or \"}\" after \"%1\"").arg(name);
            return false;
        }
    }
}

QString literal(const QList<TesterInput> &inputs)
{
    QStringList members;
    for (const TesterInput &input : inputs) {
        bool plain = !input.name.isEmpty() && isIdentStart(input.name.front());
        for (const QChar c : input.name)
            plain = plain && isIdentPart(c);
        QString name = input.name;
        if (!plain) {
            // A name that is not an identifier needs quotes and escapes. QJsonDocument holds a
            // list or an object, so the text is wrapped in a list and the brackets are cut off
            // again: `["my step"]` leaves `"my step"`.
            const QByteArray quoted =
                QJsonDocument(QJsonArray{input.name}).toJson(QJsonDocument::Compact);
            name = QString::fromUtf8(quoted.mid(1, quoted.size() - 2));
        }
        const QByteArray value =
            QJsonDocument(QJsonArray{input.value}).toJson(QJsonDocument::Compact);
        members.append(name + QStringLiteral(": ") +
                       QString::fromUtf8(value.mid(1, value.size() - 2)));
    }
    return QStringLiteral("{ ") + members.join(QStringLiteral(", ")) + QStringLiteral(" }");
}

} // namespace

Declared parse(const QString &source)
{
    Declared out;
    Scanner in(source);
    int depth = 0;
    while (in.skipSpace()) {
        const QChar c = in.peek();
        if (c == u'{' || c == u'(' || c == u'[') {
            ++depth;
            in.advance();
            continue;
        }
        if (c == u'}' || c == u')' || c == u']') {
            --depth;
            in.advance();
            continue;
        }
        // Nesting must be zero, so an Inputs variable inside a function or block is passed over.
        if (depth == 0 && isIdentStart(c)) {
            const qsizetype at = in.pos();
            if (in.identifier() == u"var" && in.skipSpace() && in.identifier() == u"Inputs" &&
                in.skipSpace() && in.peek() == u'=') {
                in.advance();
                if (in.skipSpace() && in.peek() == u'{') {
                    if (!readObject(in, &out)) {
                        if (out.error.isEmpty())
                            out.error = tr("Inputs: the declaration does not end");
                        // Half-read members are dropped, so a caller sees either a complete
                        // declaration or an error with no inputs and no place.
                        out.inputs.clear();
                        out.begin = out.end = -1;
                    }
                    return out;
                }
                out.error = tr("Inputs: expected an object { name: value, ... }");
                return out;
            }
            // Not the declaration: go back, so that skipToken() passes this one word and whatever
            // was looked at ahead is scanned normally.
            in.setPos(at);
        }
        in.skipToken();
    }
    return out;
}

// An override replaces a value and cannot add an input; the first that does not fit returns the
// source unchanged. *error is written only on failure.
QString apply(const QString &source, const QList<TesterInput> &overrides, QString *error)
{
    const Declared declared = parse(source);
    if (!declared.error.isEmpty()) {
        if (error)
            *error = declared.error;
        return source;
    }
    QList<TesterInput> inputs = declared.inputs;
    for (const TesterInput &o : overrides) {
        auto it = std::find_if(inputs.begin(), inputs.end(),
                               [&o](const TesterInput &i) { return i.name == o.name; });
        if (it == inputs.end()) {
            if (error)
                *error = tr("The expert declares no input \"%1\"").arg(o.name);
            return source;
        }
        // The JSON kinds must agree: a declared 10 accepts 2.5, but neither true nor "10".
        if (it->value.type() != o.value.type()) {
            if (error)
                *error = tr("Input \"%1\" takes a value of another kind").arg(o.name);
            return source;
        }
        it->value = o.value;
    }
    // Without overrides the source keeps the spacing and comments inside the object, which a
    // rewrite would lose.
    if (overrides.isEmpty() || declared.begin < 0)
        return source;
    // For `var Inputs = { a: 1 };` begin is 13 and end is 21: the first 13 characters and the
    // final semicolon stay, and the text between is replaced.
    return source.left(declared.begin) + literal(inputs) + source.mid(declared.end);
}

} // namespace TesterInputs
