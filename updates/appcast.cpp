#include "updates/appcast.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

const QString updateNamespace = QStringLiteral("https://www.korvane.net/xml-namespaces/update");
constexpr qsizetype kMaxNotes = 20000;

// What one item carries, as read.
struct ItemFields
{
    QString version;
    QString shortVersion;
    QString title;
    QString link;
    QString notesLink;
    QString description;
    QString enclosureUrl;
    QString enclosureVersion;
    QString enclosureShortVersion;
};

// Only web pages may be handed to the desktop's browser.
QUrl webPage(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https" && scheme != u"http")
        return {};
    return url;
}

QString *itemField(ItemFields &item, const QXmlStreamReader &reader)
{
    const QStringView ns = reader.namespaceUri();
    const QStringView name = reader.name();
    if (ns.isEmpty()) {
        if (name == u"title")
            return &item.title;
        if (name == u"link")
            return &item.link;
        if (name == u"description")
            return &item.description;
    } else if (ns == updateNamespace) {
        if (name == u"version")
            return &item.version;
        if (name == u"shortVersionString")
            return &item.shortVersion;
        if (name == u"releaseNotesLink")
            return &item.notesLink;
    }
    return nullptr;
}

std::optional<AppcastRelease> releaseOf(const ItemFields &item)
{
    AppcastRelease release;
    release.version = item.version.trimmed();
    if (release.version.isEmpty())
        release.version = item.enclosureVersion.trimmed();
    if (!isValidVersion(release.version))
        return std::nullopt;
    release.displayVersion = item.shortVersion.trimmed();
    if (release.displayVersion.isEmpty())
        release.displayVersion = item.enclosureShortVersion.trimmed();
    if (release.displayVersion.isEmpty())
        release.displayVersion = release.version;
    release.title = item.title.simplified();
    release.notes = releaseNotesText(item.description);
    release.enclosureUrl = webPage(item.enclosureUrl);
    release.pageUrl = webPage(item.link);
    if (release.pageUrl.isEmpty())
        release.pageUrl = webPage(item.notesLink);
    if (release.pageUrl.isEmpty())
        release.pageUrl = release.enclosureUrl;
    return release;
}

QString decodeEntities(const QString &text)
{
    static const QRegularExpression entity(
        QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,8});"));
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    auto it = entity.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const QString name = m.captured(1);
        char32_t code = 0;
        if (name.startsWith(u"#x") || name.startsWith(u"#X"))
            code = name.mid(2).toUInt(nullptr, 16);
        else if (name.startsWith(u'#'))
            code = name.mid(1).toUInt();
        else if (name == u"amp")
            code = u'&';
        else if (name == u"lt")
            code = u'<';
        else if (name == u"gt")
            code = u'>';
        else if (name == u"quot")
            code = u'"';
        else if (name == u"apos")
            code = u'\'';
        else if (name == u"nbsp")
            code = u' ';
        // Control characters, surrogates and unknown names stay as written.
        if (code < 0x20 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            out += m.captured(0);
        else
            out += QString::fromUcs4(&code, 1);
    }
    out += QStringView(text).mid(last);
    return out;
}

} // namespace

bool isValidVersion(QStringView version)
{
    if (version.isEmpty())
        return false;
    qsizetype partLength = 0;
    for (const QChar c : version) {
        if (c == u'.') {
            if (partLength == 0)
                return false;
            partLength = 0;
        } else if (c >= u'0' && c <= u'9') {
            if (++partLength > 9)
                return false;
        } else {
            return false;
        }
    }
    return partLength > 0;
}

int compareVersions(QStringView a, QStringView b)
{
    const bool validA = isValidVersion(a);
    const bool validB = isValidVersion(b);
    if (!validA || !validB)
        return int(validA) - int(validB);
    const auto partsA = a.split(u'.');
    const auto partsB = b.split(u'.');
    for (qsizetype i = 0; i < std::max(partsA.size(), partsB.size()); ++i) {
        const qulonglong x = i < partsA.size() ? partsA.at(i).toULongLong() : 0;
        const qulonglong y = i < partsB.size() ? partsB.at(i).toULongLong() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

QString releaseNotesText(const QString &notes)
{
    QString text = notes;
    if (text.contains(u'<')) {
        static const QRegularExpression dropped(
            QStringLiteral("<!--.*?-->|<(script|style|head|title)\\b[^>]*>.*?</\\1\\s*>"),
            QRegularExpression::CaseInsensitiveOption |
                QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression space(QStringLiteral("\\s+"));
        static const QRegularExpression lineBreak(QStringLiteral("<br\\s*/?>"),
                                                  QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression blockEnd(
            QStringLiteral("</?(p|div|h[1-6]|ul|ol|tr|table|blockquote|pre)\\b[^>]*>"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression listItem(QStringLiteral("<li\\b[^>]*>"),
                                                 QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression listItemEnd(QStringLiteral("</li\\s*>"),
                                                    QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression anyTag(QStringLiteral("<[^>]*>"));
        text.remove(dropped);
        // Markup decides where lines break; the source's own line breaks do not.
        text.replace(space, QStringLiteral(" "));
        text.replace(lineBreak, QStringLiteral("\n"));
        // An item starts a line of its own; its end adds nothing.
        text.remove(listItemEnd);
        text.replace(listItem, QStringLiteral("\n\u2022 "));
        text.replace(blockEnd, QStringLiteral("\n\n"));
        text.remove(anyTag);
    }
    text = decodeEntities(text);

    // Trimmed lines, at most one empty line in a row.
    QStringList lines;
    for (const QString &line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() && (lines.isEmpty() || lines.constLast().isEmpty()))
            continue;
        lines.append(trimmed);
    }
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    text = lines.join(u'\n');
    if (text.size() > kMaxNotes)
        text = text.left(kMaxNotes) + u'\u2026';
    return text;
}

Appcast Appcast::parse(const QByteArray &xml, QString *error)
{
    Appcast cast;
    error->clear();
    QXmlStreamReader reader(xml);
    QStringList path; // names of the open elements, root first
    bool sawChannel = false;
    int items = 0;
    ItemFields item;
    QString *field = nullptr;

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            *error = Appcast::tr("The update feed contains a document type declaration, which "
                                 "is not accepted.");
            return {};
        case QXmlStreamReader::EntityReference:
            *error = Appcast::tr("The update feed contains an entity reference (&%1;), which is "
                                 "not accepted.")
                         .arg(reader.name());
            return {};
        case QXmlStreamReader::StartElement: {
            const bool plain = reader.namespaceUri().isEmpty();
            const QString name = reader.name().toString();
            if (path.isEmpty() && !(plain && name == u"rss")) {
                *error = Appcast::tr("The update feed is not an RSS document.");
                return {};
            }
            if (path.size() == 1 && plain && name == u"channel")
                sawChannel = true;
            if (path.size() == 2 && path.at(1) == u"channel" && plain && name == u"item") {
                item = ItemFields();
                ++items;
            }
            if (path.size() == 3 && path.at(2) == u"item") {
                field = itemField(item, reader);
                if (plain && name == u"enclosure") {
                    const QXmlStreamAttributes attributes = reader.attributes();
                    item.enclosureUrl = attributes.value(QStringLiteral("url")).toString();
                    item.enclosureVersion =
                        attributes.value(updateNamespace, QStringLiteral("version")).toString();
                    item.enclosureShortVersion =
                        attributes.value(updateNamespace, QStringLiteral("shortVersionString"))
                            .toString();
                }
            }
            path.append(plain ? name : reader.namespaceUri().toString() + u' ' + name);
            break;
        }
        case QXmlStreamReader::EndElement:
            path.removeLast();
            if (path.size() == 3)
                field = nullptr;
            if (path.size() == 2 && reader.name() == u"item" && path.at(1) == u"channel") {
                if (auto release = releaseOf(item))
                    cast.m_releases.append(*release);
            }
            break;
        case QXmlStreamReader::Characters:
            if (field && path.size() >= 4 && field->size() < 4 * kMaxNotes)
                *field += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        *error = Appcast::tr("The update feed is not well-formed XML: %1 (line %2).")
                     .arg(reader.errorString())
                     .arg(reader.lineNumber());
        return {};
    }
    if (!sawChannel) {
        *error = Appcast::tr("The update feed has no channel.");
        return {};
    }
    if (items > 0 && cast.m_releases.isEmpty()) {
        *error = Appcast::tr("The update feed names no release with a version number.");
        return {};
    }
    return cast;
}

std::optional<AppcastRelease> Appcast::newestAbove(const QString &runningVersion) const
{
    const AppcastRelease *newest = nullptr;
    for (const AppcastRelease &release : m_releases) {
        if (!newest || compareVersions(release.version, newest->version) > 0)
            newest = &release;
    }
    if (!newest || compareVersions(newest->version, runningVersion) <= 0)
        return std::nullopt;
    return *newest;
}
