#include "updates/appcast.h"

#include "base/secureurl.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <QXmlStreamReader>

namespace {

const QString updateNamespace = QStringLiteral("https://www.korvane.net/xml-namespaces/update");
// The namespace of the appcast format that common desktop update tools write and read.
const QString desktopNamespace =
    QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");
constexpr qsizetype kMaxNotes = 20000;

bool isFeedNamespace(QStringView ns)
{
    return ns == updateNamespace || ns == desktopNamespace;
}

// An attribute in either feed namespace; the platform's own wins when both are given.
QString feedAttribute(const QXmlStreamAttributes &attributes, const QString &name)
{
    for (const QString &ns : {updateNamespace, desktopNamespace}) {
        if (attributes.hasAttribute(ns, name))
            return attributes.value(ns, name).toString().trimmed();
    }
    return {};
}

struct Enclosure
{
    QString url;
    QString version;
    QString shortVersion;
    QString os;
};

// What one item carries, as read.
struct ItemFields
{
    QString version;
    QString shortVersion;
    QString title;
    QString link;
    QString notesLink;
    QString description;
    QString channel;
    QList<Enclosure> enclosures; // the full downloads; deltas are not among them
};

// Only secure web pages may be handed to the desktop's browser: a plain HTTP page could be
// swapped on the way for anything.
QUrl webPage(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return isSecureUrl(url) ? url : QUrl();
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
    } else if (isFeedNamespace(ns)) {
        if (name == u"version")
            return &item.version;
        if (name == u"shortVersionString")
            return &item.shortVersion;
        if (name == u"releaseNotesLink")
            return &item.notesLink;
        if (name == u"channel")
            return &item.channel;
    }
    return nullptr;
}

// One architecture under each of the names feeds and toolchains give it.
QString canonicalArch(const QString &arch)
{
    if (arch == u"x86_64" || arch == u"amd64")
        return QStringLiteral("x64");
    if (arch == u"i386" || arch == u"i686")
        return QStringLiteral("x86");
    if (arch == u"aarch64")
        return QStringLiteral("arm64");
    return arch;
}

// How well an enclosure's system fits: 3 this family and architecture, 2 this family, 1 no
// system named, 0 another system.
int systemFit(const QString &os, const QString &system)
{
    if (os.isEmpty())
        return 1;
    const QString wanted = system.toLower();
    const QString family = wanted.section(u'-', 0, 0);
    const QString given = os.toLower();
    if (given == family)
        return 2;
    if (given.section(u'-', 0, 0) != family)
        return 0;
    return canonicalArch(given.section(u'-', 1)) == canonicalArch(wanted.section(u'-', 1)) ? 3 : 0;
}

// The version to compare: the item's, else the chosen enclosure's; a text that is no dotted
// number gives its leading numeric part, else the short version's.
QString itemVersion(const ItemFields &item, const Enclosure &enclosure)
{
    const QString raw = item.version.isEmpty() ? enclosure.version : item.version;
    QString version = comparableVersion(raw);
    if (version.isEmpty())
        version = comparableVersion(item.shortVersion.isEmpty() ? enclosure.shortVersion
                                                                : item.shortVersion);
    return version;
}

enum class ItemUse
{
    NoVersion,
    OtherSystem,
    Release
};

ItemUse releaseOf(ItemFields item, const QString &system, AppcastRelease *release)
{
    for (QString *text : {&item.version, &item.shortVersion, &item.channel})
        *text = text->trimmed();
    // An item with downloads offers the one for this system; one without any (a notice with
    // a page) is for every system.
    Enclosure chosen;
    int fit = item.enclosures.isEmpty() ? 1 : 0;
    for (const Enclosure &enclosure : std::as_const(item.enclosures)) {
        const int f = systemFit(enclosure.os, system);
        if (f > fit) {
            fit = f;
            chosen = enclosure;
        }
    }
    const Enclosure &versioned = fit > 0 ? chosen : item.enclosures.constFirst();
    release->version = itemVersion(item, versioned);
    if (release->version.isEmpty())
        return ItemUse::NoVersion;
    if (fit == 0)
        return ItemUse::OtherSystem;
    release->displayVersion = item.shortVersion;
    if (release->displayVersion.isEmpty())
        release->displayVersion = chosen.shortVersion;
    if (release->displayVersion.isEmpty())
        release->displayVersion = item.version.isEmpty() ? chosen.version : item.version;
    release->title = item.title.simplified();
    release->notes = releaseNotesText(item.description);
    release->channel = item.channel;
    release->enclosureUrl = webPage(chosen.url);
    release->pageUrl = webPage(item.link);
    if (release->pageUrl.isEmpty())
        release->pageUrl = webPage(item.notesLink);
    if (release->pageUrl.isEmpty())
        release->pageUrl = release->enclosureUrl;
    return ItemUse::Release;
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

QString comparableVersion(QStringView text)
{
    text = text.trimmed();
    if (isValidVersion(text))
        return text.toString();
    // Digits and dots up to the first other character, without a trailing dot.
    qsizetype end = 0;
    while (end < text.size() &&
           ((text.at(end) >= u'0' && text.at(end) <= u'9') || text.at(end) == u'.'))
        ++end;
    QStringView lead = text.left(end);
    while (lead.endsWith(u'.'))
        lead.chop(1);
    return isValidVersion(lead) ? lead.toString() : QString();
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

QString Appcast::runningSystem()
{
#if defined(Q_OS_WIN)
    const QString family = QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    const QString family = QStringLiteral("macos");
#else
    const QString family = QStringLiteral("linux");
#endif
    return family + u'-' + canonicalArch(QSysInfo::buildCpuArchitecture());
}

Appcast Appcast::parse(const QByteArray &xml, QString *error, const QString &system)
{
    Appcast cast;
    error->clear();
    QXmlStreamReader reader(xml);
    QStringList path; // names of the open elements, root first
    bool sawChannel = false;
    int items = 0;
    int versioned = 0; // items with a usable version, for this system or another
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
                // A field given twice (another language, say) keeps its first value.
                field = itemField(item, reader);
                if (field && !field->isEmpty())
                    field = nullptr;
                if (plain && name == u"enclosure") {
                    const QXmlStreamAttributes attributes = reader.attributes();
                    item.enclosures.append(
                        Enclosure{attributes.value(QStringLiteral("url")).toString(),
                                  feedAttribute(attributes, QStringLiteral("version")),
                                  feedAttribute(attributes, QStringLiteral("shortVersionString")),
                                  feedAttribute(attributes, QStringLiteral("os"))});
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
                AppcastRelease release;
                const ItemUse use = releaseOf(item, system, &release);
                if (use != ItemUse::NoVersion)
                    ++versioned;
                if (use == ItemUse::Release)
                    cast.m_releases.append(release);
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
    if (items > 0 && versioned == 0) {
        *error = Appcast::tr("The update feed names no release with a version number.");
        return {};
    }
    return cast;
}

std::optional<AppcastRelease> Appcast::newestAbove(const QString &runningVersion,
                                                   const QString &channel) const
{
    const AppcastRelease *newest = nullptr;
    for (const AppcastRelease &release : m_releases) {
        if (!release.channel.isEmpty() && release.channel != channel)
            continue;
        if (!newest || compareVersions(release.version, newest->version) > 0)
            newest = &release;
    }
    if (!newest || compareVersions(newest->version, runningVersion) <= 0)
        return std::nullopt;
    return *newest;
}
