#include "tester/testerhistory.h"

#include "net/apiclient.h"

struct TesterHistory::Private
{
    ApiClient *api = nullptr;
    bool ignoresTo = false;
};

TesterHistory::TesterHistory(ApiClient *api, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->api = api;
}

TesterHistory::~TesterHistory() = default;

bool TesterHistory::serverIgnoresTo() const
{
    return d->ignoresTo;
}

void TesterHistory::clear() {}

void TesterHistory::load(const QString &, const QString &, const TesterPeriod &,
                         const QObject *context, Callback callback)
{
    QMetaObject::invokeMethod(
        const_cast<QObject *>(context), [callback] { callback({}, tr("not built yet")); },
        Qt::QueuedConnection);
}

QList<Candle> TesterHistory::select(const QList<Candle> &series, const TesterPeriod &)
{
    return series;
}
