#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

// One release of an update feed (an RSS 2.0 appcast item).
struct AppcastRelease
{
    QString version;        // the machine version compared with the running one ("1.10.0")
    QString displayVersion; // the version shown to the user (the short version string if given)
    QString title;
    QString notes;     // release notes as plain text (converted from the item's HTML)
    QUrl pageUrl;      // the release's page: item link, else release-notes link, else
                       // the enclosure's address; only https (http on loopback), else empty
    QUrl enclosureUrl; // the enclosure chosen for this system
    QString channel;   // empty: the default channel, which every trader is offered
};

// The releases of an appcast document, written in the platform's update namespace or in the
// namespace of the widespread desktop appcast format (both read alike). Reading is strict: a
// document type declaration or an entity reference refuses the whole document (no entity is
// ever expanded), and items without a usable version are left out, as are items whose
// enclosures are all for another system ("os" attribute) and the delta enclosures.
class Appcast final
{
    Q_DECLARE_TR_FUNCTIONS(Appcast)

public:
    // Reads the document for the given system ("linux-x64": family, then architecture); an
    // error text when it is not a usable appcast.
    static Appcast parse(const QByteArray &xml, QString *error,
                         const QString &system = runningSystem());

    const QList<AppcastRelease> &releases() const { return m_releases; }

    // The newest release whose version is above runningVersion, if any, among the releases of
    // the default channel and, when one is named, of that channel.
    std::optional<AppcastRelease> newestAbove(const QString &runningVersion,
                                              const QString &channel = {}) const;

    // The system this build runs on, as feeds name it ("linux-x64", "windows-arm64").
    static QString runningSystem();

private:
    QList<AppcastRelease> m_releases;
};

// Compares dotted version numbers part by part as numbers ("1.10.0" > "1.9.2"; missing parts
// count as 0, so "1.0" == "1.0.0"). Negative, zero or positive like a three-way comparison.
// Both must be valid (isValidVersion); an invalid one sorts below every valid one.
int compareVersions(QStringView a, QStringView b);

// Digits and dots only, no empty part, each part at most nine digits.
bool isValidVersion(QStringView version);

// The version to compare of a feed's version text: the text when valid, else its leading
// numeric part ("2.4-fba3a7f" -> "2.4", "1.x" -> "1"); empty when there is none.
QString comparableVersion(QStringView text);

// Release notes as the terminal shows them: HTML reduced to its text (scripts, styles and
// images dropped, paragraphs and list items on lines of their own, entities decoded), plain
// text trimmed. At most 20 000 characters.
QString releaseNotesText(const QString &notes);
