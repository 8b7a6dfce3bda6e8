#include "base/settingsstore.h"

#include "base/diagnosticlog.h"

namespace {

const QString keyServerUrl = QStringLiteral("auth/serverUrl");
const QString keyEmail = QStringLiteral("auth/email");
const QString keyRemember = QStringLiteral("auth/remember");
const QString keyWebUrl = QStringLiteral("updates/webUrl");
const QString keyLastUpdateCheck = QStringLiteral("updates/lastCheck");
const QString keyUpdateChannel = QStringLiteral("updates/channel");
const QString keyExpertBudget = QStringLiteral("experts/handlerBudgetMs");
const QString keyExpertOrderLimit = QStringLiteral("experts/orderLimit");
const QString keyExpertOrderWindow = QStringLiteral("experts/orderLimitSeconds");
const QString keyNoStopPips = QStringLiteral("trading/noStopQuestionPips");
const QString keyOneClickQuestion = QStringLiteral("trading/oneClickNoStopQuestion");
const QString keyExpertMemory = QStringLiteral("experts/memoryLimitMb");
const QString keyExpertCpu = QStringLiteral("experts/cpuSharePercent");
const QString keyExpertLines = QStringLiteral("experts/linesPerSecond");

int boundedInt(const QSettings &settings, const QString &key, int fallback, int lowest, int highest)
{
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    return ok && value >= lowest && value <= highest ? value : fallback;
}

// Where earlier versions kept the token in the clear; moved into the credential store.
const QString keyLegacyToken = QStringLiteral("auth/token");

} // namespace

SettingsStore &SettingsStore::instance()
{
    static SettingsStore store;
    return store;
}

SettingsStore::SettingsStore()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Korvane"),
                 QStringLiteral("Terminal")),
      // One entry per settings profile: a second profile (the demo's, a test's) never reads
      // or overwrites the token remembered for the user's own.
      m_credentials(QStringLiteral("Korvane Terminal"), u"session-token:" + m_settings.fileName())
{
    if (m_settings.contains(keyLegacyToken)) {
        m_token = m_settings.value(keyLegacyToken).toString();
        m_tokenLoaded = true;
        // The clear-text copy goes in any case; without a credential store the token is
        // simply not remembered beyond this run.
        m_settings.remove(keyLegacyToken);
        m_settings.sync();
        if (!m_token.isEmpty() && m_credentials.write(m_token))
            appendLog(
                QStringLiteral("moved the remembered session token into the credential store"));
        return;
    }
}

QString SettingsStore::token() const
{
    if (!m_tokenLoaded) {
        m_tokenLoaded = true;
        if (const auto remembered = m_credentials.read())
            m_token = *remembered;
    }
    return m_token;
}

QString SettingsStore::defaultServerUrl()
{
    return QStringLiteral(KORVANE_DEFAULT_SERVER_URL);
}

QString SettingsStore::defaultWebUrl()
{
    return QStringLiteral(KORVANE_DEFAULT_WEB_URL);
}

QString SettingsStore::normaliseServerUrl(const QString &raw)
{
    QString url = raw.trimmed();
    while (url.endsWith(u'/'))
        url.chop(1);
    if (!url.startsWith(u"http://") && !url.startsWith(u"https://"))
        url.prepend(u"https://");
    return url;
}

QString SettingsStore::serverUrl() const
{
    return normaliseServerUrl(storedServerUrl());
}

QString SettingsStore::storedServerUrl() const
{
    return m_settings.value(keyServerUrl, defaultServerUrl()).toString();
}

void SettingsStore::setServerUrl(const QString &url)
{
    m_settings.setValue(keyServerUrl, url);
}

QString SettingsStore::email() const
{
    return m_settings.value(keyEmail).toString();
}

void SettingsStore::setEmail(const QString &email)
{
    m_settings.setValue(keyEmail, email);
}

bool SettingsStore::remember() const
{
    return m_settings.value(keyRemember, true).toBool();
}

void SettingsStore::setRemember(bool on)
{
    m_settings.setValue(keyRemember, on);
}

void SettingsStore::setToken(const QString &token)
{
    m_token = token;
    m_tokenLoaded = true;
    if (remember())
        m_credentials.write(token);
    else
        m_credentials.remove();
}

int SettingsStore::expertHandlerBudgetMs() const
{
    return boundedInt(m_settings, keyExpertBudget, 1000, 10, 600000);
}

int SettingsStore::expertOrderLimit() const
{
    return boundedInt(m_settings, keyExpertOrderLimit, 10, 1, 100000);
}

int SettingsStore::expertOrderWindowSeconds() const
{
    return boundedInt(m_settings, keyExpertOrderWindow, 60, 1, 86400);
}

int SettingsStore::noStopQuestionPips() const
{
    return boundedInt(m_settings, keyNoStopPips, 25, 0, 100000);
}

bool SettingsStore::oneClickNoStopQuestion() const
{
    return m_settings.value(keyOneClickQuestion, true).toBool();
}

void SettingsStore::setOneClickNoStopQuestion(bool on)
{
    m_settings.setValue(keyOneClickQuestion, on);
}

int SettingsStore::expertMemoryLimitMb() const
{
    return boundedInt(m_settings, keyExpertMemory, 512, 64, 1024 * 1024);
}

int SettingsStore::expertCpuSharePercent() const
{
    return boundedInt(m_settings, keyExpertCpu, 50, 1, 100);
}

int SettingsStore::expertLinesPerSecond() const
{
    return boundedInt(m_settings, keyExpertLines, 50, 1, 100000);
}

QString SettingsStore::webUrl() const
{
    return normaliseServerUrl(m_settings.value(keyWebUrl, defaultWebUrl()).toString());
}

void SettingsStore::setWebUrl(const QString &url)
{
    m_settings.setValue(keyWebUrl, url);
}

QString SettingsStore::updateChannel() const
{
    return m_settings.value(keyUpdateChannel).toString().trimmed();
}

QDateTime SettingsStore::lastUpdateCheck() const
{
    return QDateTime::fromString(m_settings.value(keyLastUpdateCheck).toString(),
                                 Qt::ISODateWithMs);
}

void SettingsStore::setLastUpdateCheck(const QDateTime &when)
{
    m_settings.setValue(keyLastUpdateCheck, when.toUTC().toString(Qt::ISODateWithMs));
}
