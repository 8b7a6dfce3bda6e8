/*
 * Turns tester settings, reports, result rows and input ranges into JSON and reads them back. The
 * writers build nested objects from small helpers and pass fractional figures through number().
 * The readers start from default-constructed values and let Fields copy in the members that are
 * present with the right type. One error string is shared down a read: the first problem is kept
 * while reading mostly goes on, so a caller has to test the error before using the result. The
 * string should be empty at the start, since text already in it suppresses later messages and the
 * closing range checks.
 */
#include "tester/testerjson.h"

#include "market/timeframes.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace TesterJson {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("TesterJson", text);
}

// A finite number, or 0: JSON has no infinities.
QJsonValue number(double v)
{
    // A stored 0 may therefore stand for a figure that was infinite or undefined; the readers
    // cannot tell it from a real zero.
    return std::isfinite(v) ? QJsonValue(v) : QJsonValue(0);
}

// Reads members of one object, noting the first member of the wrong type.
class Fields
{
public:
    // Holds the object by reference, so the object must outlive this reader; nested ones such as
    // the period are kept in named locals for that. The where text goes in front of the member's
    // name in messages. A null error makes the reader silent.
    Fields(const QJsonObject &object, const QString &where, QString *error)
        : m_o(object), m_where(where), m_error(error)
    {
    }

    // A missing member leaves *out as it was, and so does a wrong one, so the caller's default
    // survives. The readers for whole numbers, texts and booleans follow the same rule.
    void number(const char *key, double *out)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (v.isUndefined())
            return;
        if (!v.isDouble() || !std::isfinite(v.toDouble()))
            return wrong(key, tr("a number"));
        *out = v.toDouble();
    }
    void integer(const char *key, qint64 *out)
    {
        // Starts from the current value, so a missing or mistyped member comes back unchanged from
        // number() and is written back as it was.
        double v = double(*out);
        number(key, &v);
        // Within this limit a double holds whole numbers exactly and the cast to qint64 cannot
        // overflow. 12.5 is refused because trunc() gives 12.
        if (std::abs(v) > 9.0e15 || v != std::trunc(v))
            return wrong(key, tr("a whole number"));
        *out = qint64(v);
    }
    void integer(const char *key, int *out)
    {
        qint64 v = *out;
        integer(key, &v);
        // The wider read comes first, so 3000000000 passes there as a whole number and is refused
        // here instead of being cut down to an int.
        if (v < INT_MIN || v > INT_MAX)
            return wrong(key, tr("a whole number"));
        *out = int(v);
    }
    void text(const char *key, QString *out)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (v.isUndefined())
            return;
        if (!v.isString())
            return wrong(key, tr("a text"));
        *out = v.toString();
    }
    void boolean(const char *key, bool *out)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (v.isUndefined())
            return;
        if (!v.isBool())
            return wrong(key, tr("true or false"));
        *out = v.toBool();
    }
    // A missing list reads as empty. A member of another type is noted and gives an empty list
    // too, so callers can loop over the result without a check.
    QJsonArray array(const char *key)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (v.isUndefined())
            return {};
        if (!v.isArray())
            wrong(key, tr("a list"));
        return v.toArray();
    }
    // Null counts as missing here, unlike in the other readers, since settings() writes null when
    // there are no rules. *present tells an empty object from one that is not there.
    QJsonObject object(const char *key, bool *present = nullptr)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (present)
            *present = v.isObject();
        if (v.isUndefined() || v.isNull())
            return {};
        if (!v.isObject())
            wrong(key, tr("an object"));
        return v.toObject();
    }
    void wrong(const char *key, const QString &what)
    {
        // A read that goes on after a failure cannot replace the first message. For the period
        // this builds: the period's "kind" must be, and then what was expected.
        if (m_error && m_error->isEmpty())
            *m_error = tr("%1\"%2\" must be %3").arg(m_where, QLatin1String(key), what);
    }
    bool failed() const { return m_error && !m_error->isEmpty(); }

private:
    const QJsonObject &m_o;
    QString m_where;
    QString *m_error;
};

// A list of pairs, because QJsonObject sorts its keys and would lose the order of the inputs. The
// value keeps its JSON type, so the text "10" does not come back as the number 10.
QJsonArray inputsJson(const QList<TesterInput> &inputs)
{
    QJsonArray out;
    for (const TesterInput &i : inputs)
        out.append(
            QJsonObject{{QStringLiteral("name"), i.name}, {QStringLiteral("value"), i.value}});
    return out;
}

// One malformed entry empties the result, so the caller gets the complete list or none of it.
QList<TesterInput> readInputs(const QJsonArray &array, QString *error)
{
    QList<TesterInput> out;
    for (const QJsonValue v : array) {
        const QJsonObject o = v.toObject();
        const QJsonValue value = o.value(QStringLiteral("value"));
        // Null, lists and objects are refused as values, which leaves the same kinds that
        // TesterInputs reads from a script.
        if (!v.isObject() || !o.value(QStringLiteral("name")).isString() ||
            !(value.isDouble() || value.isBool() || value.isString())) {
            if (error && error->isEmpty())
                *error = tr("an input must be {\"name\": text, \"value\": number, true, false "
                            "or text}");
            return {};
        }
        out.append(TesterInput{o.value(QStringLiteral("name")).toString(), value});
    }
    return out;
}

// The keys must match those in readTrade(), which treats a key it does not find as a missing
// member and reports nothing.
QJsonObject tradeJson(const TesterTrade &t)
{
    return QJsonObject{
        {QStringLiteral("ticket"), t.ticket},
        {QStringLiteral("type"), t.buy ? QStringLiteral("BUY") : QStringLiteral("SELL")},
        {QStringLiteral("lots"), number(t.lots)},
        {QStringLiteral("openTime"), double(t.openTime)},
        {QStringLiteral("openPrice"), number(t.openPrice)},
        {QStringLiteral("closeTime"), double(t.closeTime)},
        {QStringLiteral("closePrice"), number(t.closePrice)},
        {QStringLiteral("stopLoss"), number(t.stopLoss)},
        {QStringLiteral("takeProfit"), number(t.takeProfit)},
        {QStringLiteral("commission"), number(t.commission)},
        {QStringLiteral("profit"), number(t.profit)},
        {QStringLiteral("reason"), TesterTrade::reasonCode(t.reason)},
    };
}

TesterTrade readTrade(const QJsonObject &o, QString *error)
{
    TesterTrade t;
    Fields f(o, tr("a trade's "), error);
    f.integer("ticket", &t.ticket);
    QString type = QStringLiteral("BUY");
    f.text("type", &type);
    // SELL is the one text that makes a sell; a missing type falls back to the BUY set above.
    t.buy = type != u"SELL";
    f.number("lots", &t.lots);
    f.integer("openTime", &t.openTime);
    f.number("openPrice", &t.openPrice);
    f.integer("closeTime", &t.closeTime);
    f.number("closePrice", &t.closePrice);
    f.number("stopLoss", &t.stopLoss);
    f.number("takeProfit", &t.takeProfit);
    f.number("commission", &t.commission);
    f.number("profit", &t.profit);
    QString reason;
    f.text("reason", &reason);
    // A reason code that is not recognised becomes End without an error, whereas readVerdict()
    // reports an unknown kind.
    t.reason = TesterTrade::reasonFromCode(reason).value_or(TesterTrade::Reason::End);
    return t;
}

// The text is there for people reading the file; readVerdict() goes by kind, day and time and
// ignores it.
QJsonObject verdictJson(const TesterVerdict &v)
{
    return QJsonObject{{QStringLiteral("kind"), TesterVerdict::kindCode(v.kind)},
                       {QStringLiteral("day"), v.day},
                       {QStringLiteral("time"), double(v.time)},
                       {QStringLiteral("text"), v.text()}};
}

TesterVerdict readVerdict(const QJsonObject &o, QString *error)
{
    TesterVerdict v;
    Fields f(o, tr("the verdict's "), error);
    // The default covers a missing kind; one that is present must be a known code.
    QString kind = QStringLiteral("NONE");
    f.text("kind", &kind);
    const auto k = TesterVerdict::kindFromCode(kind);
    if (!k)
        f.wrong("kind", tr("one of NONE, PASSED, DAILY_LOSS, MAX_LOSS, NOT_REACHED"));
    // After an unknown kind the verdict still gets a defined value, None, beside the error.
    v.kind = k.value_or(TesterVerdict::Kind::None);
    f.integer("day", &v.day);
    f.integer("time", &v.time);
    return v;
}

} // namespace

QJsonObject settings(const TesterSettings &s)
{
    // Bars and dates are both written whichever kind is chosen, so the values not in use survive
    // saving and reading back.
    QJsonObject period{
        {QStringLiteral("kind"), s.period.kind == TesterPeriod::Kind::LastBars
                                     ? QStringLiteral("lastBars")
                                     : QStringLiteral("dateRange")},
        {QStringLiteral("bars"), double(s.period.bars)},
        {QStringLiteral("from"), double(s.period.fromMs)},
        {QStringLiteral("to"), double(s.period.toMs)},
    };
    QJsonObject o{
        {QStringLiteral("expert"), s.expertPath},
        {QStringLiteral("symbol"), s.symbol},
        {QStringLiteral("digits"), s.digits},
        {QStringLiteral("contractSize"), number(s.contractSize)},
        {QStringLiteral("quoteToAccount"), number(s.quoteToAccount)},
        {QStringLiteral("timeframe"), s.timeframe},
        {QStringLiteral("period"), period},
        {QStringLiteral("initialDeposit"), number(s.initialDeposit)},
        {QStringLiteral("spreadPoints"), number(s.spreadPoints)},
        {QStringLiteral("spreadIsCurrent"), s.spreadIsCurrent},
        {QStringLiteral("commissionPerLot"), number(s.commissionPerLot)},
        {QStringLiteral("inputs"), inputsJson(s.inputs)},
        {QStringLiteral("handlerBudgetMs"), s.handlerBudgetMs},
        {QStringLiteral("memoryLimitMb"), s.memoryLimitMb},
    };
    if (s.rules) {
        o.insert(QStringLiteral("rules"),
                 QJsonObject{{QStringLiteral("profitTargetPct"), number(s.rules->profitTargetPct)},
                             {QStringLiteral("dailyLossPct"), number(s.rules->dailyLossPct)},
                             {QStringLiteral("maxLossPct"), number(s.rules->maxLossPct)},
                             {QStringLiteral("dayStartMinutesUtc"), s.rules->dayStartMinutesUtc}});
    } else {
        // An explicit null, which readSettings() takes as no rules. An empty object would not do,
        // as it reads as rules with default limits.
        o.insert(QStringLiteral("rules"), QJsonValue::Null);
    }
    return o;
}

// Works in two stages, first the types of the members and then their ranges. The settings come
// back filled as far as they could be read, even after a failure.
TesterSettings readSettings(const QJsonObject &o, QString *error)
{
    TesterSettings s;
    QString local;
    // A local string steps in when the caller gives none, because the range checks below depend on
    // knowing whether something has already failed.
    QString *e = error ? error : &local;
    Fields f(o, QString(), e);
    f.text("expert", &s.expertPath);
    f.text("symbol", &s.symbol);
    f.integer("digits", &s.digits);
    f.number("contractSize", &s.contractSize);
    f.number("quoteToAccount", &s.quoteToAccount);
    f.text("timeframe", &s.timeframe);
    const QJsonObject period = f.object("period");
    Fields p(period, tr("the period's "), e);
    // A missing kind means the last bars. A text outside the two known ones is reported and then
    // treated as LastBars as well.
    QString kind = QStringLiteral("lastBars");
    p.text("kind", &kind);
    if (kind != u"lastBars" && kind != u"dateRange")
        p.wrong("kind", tr("\"lastBars\" or \"dateRange\""));
    s.period.kind =
        kind == u"dateRange" ? TesterPeriod::Kind::DateRange : TesterPeriod::Kind::LastBars;
    p.integer("bars", &s.period.bars);
    p.integer("from", &s.period.fromMs);
    p.integer("to", &s.period.toMs);
    f.number("initialDeposit", &s.initialDeposit);
    f.number("spreadPoints", &s.spreadPoints);
    f.boolean("spreadIsCurrent", &s.spreadIsCurrent);
    f.number("commissionPerLot", &s.commissionPerLot);
    s.inputs = readInputs(f.array("inputs"), e);
    f.integer("handlerBudgetMs", &s.handlerBudgetMs);
    f.integer("memoryLimitMb", &s.memoryLimitMb);
    bool hasRules = false;
    const QJsonObject rules = f.object("rules", &hasRules);
    // The rules are set whenever an object is present, even an empty one. A number or text in its
    // place has already been noted by object() and is not read further.
    if (hasRules) {
        TesterRules r;
        Fields rf(rules, tr("the rules' "), e);
        rf.number("profitTargetPct", &r.profitTargetPct);
        rf.number("dailyLossPct", &r.dailyLossPct);
        rf.number("maxLossPct", &r.maxLossPct);
        rf.integer("dayStartMinutesUtc", &r.dayStartMinutesUtc);
        // The value counts minutes within a day of 24 * 60 = 1440, so 1439 passes and 1440 does
        // not.
        if (r.dayStartMinutesUtc < 0 || r.dayStartMinutesUtc >= 1440)
            rf.wrong("dayStartMinutesUtc", tr("from 0 to 1439"));
        if (r.profitTargetPct < 0 || r.dailyLossPct < 0 || r.maxLossPct < 0)
            rf.wrong("profitTargetPct", tr("a percentage, not below 0"));
        s.rules = r;
    }
    // Ranges are judged only when the types were right; otherwise a mistyped member, left at its
    // default, could be blamed for its range. The chain stops at the first failure. The bar count
    // is tested for the last-bars kind alone, so a date range may carry 0 bars.
    if (e->isEmpty()) {
        if (s.digits < 0 || s.digits > 10)
            f.wrong("digits", tr("from 0 to 10"));
        else if (!isTimeframe(s.timeframe))
            f.wrong("timeframe", tr("one of %1").arg(timeframeCodes().join(QStringLiteral(", "))));
        else if (!(s.initialDeposit > 0))
            f.wrong("initialDeposit", tr("above 0"));
        else if (!(s.contractSize > 0))
            f.wrong("contractSize", tr("above 0"));
        else if (s.spreadPoints < 0 || s.commissionPerLot < 0)
            f.wrong("spreadPoints", tr("not below 0"));
        else if (s.handlerBudgetMs < 1 || s.memoryLimitMb < 64)
            f.wrong("handlerBudgetMs", tr("a positive budget with at least 64 MB of memory"));
        else if (s.period.kind == TesterPeriod::Kind::LastBars && s.period.bars < 1)
            f.wrong("bars", tr("above 0"));
    }
    return s;
}

// The two counts, trades and longest losing streak, are written directly; the other figures pass
// through number() and become 0 when they are not finite.
QJsonObject figures(const TesterFigures &f)
{
    return QJsonObject{
        {QStringLiteral("netProfit"), number(f.netProfit)},
        {QStringLiteral("grossProfit"), number(f.grossProfit)},
        {QStringLiteral("grossLoss"), number(f.grossLoss)},
        {QStringLiteral("profitFactor"), number(f.profitFactor)},
        {QStringLiteral("expectedPayoff"), number(f.expectedPayoff)},
        {QStringLiteral("trades"), f.trades},
        {QStringLiteral("winRate"), number(f.winRate)},
        {QStringLiteral("largestWin"), number(f.largestWin)},
        {QStringLiteral("largestLoss"), number(f.largestLoss)},
        {QStringLiteral("maxDrawdown"), number(f.maxDrawdown)},
        {QStringLiteral("maxDrawdownPct"), number(f.maxDrawdownPct)},
        {QStringLiteral("longestLosingStreak"), f.longestLosingStreak},
        {QStringLiteral("sharpe"), number(f.sharpe)},
        {QStringLiteral("recoveryFactor"), number(f.recoveryFactor)},
    };
}

TesterFigures readFigures(const QJsonObject &o)
{
    TesterFigures f;
    // With no error string a mistyped figure is passed over and keeps its default, so it does not
    // make readReport() or readRow() report a failure.
    Fields r(o, QString(), nullptr);
    r.number("netProfit", &f.netProfit);
    r.number("grossProfit", &f.grossProfit);
    r.number("grossLoss", &f.grossLoss);
    r.number("profitFactor", &f.profitFactor);
    r.number("expectedPayoff", &f.expectedPayoff);
    r.integer("trades", &f.trades);
    r.number("winRate", &f.winRate);
    r.number("largestWin", &f.largestWin);
    r.number("largestLoss", &f.largestLoss);
    r.number("maxDrawdown", &f.maxDrawdown);
    r.number("maxDrawdownPct", &f.maxDrawdownPct);
    r.integer("longestLosingStreak", &f.longestLosingStreak);
    r.number("sharpe", &f.sharpe);
    r.number("recoveryFactor", &f.recoveryFactor);
    return f;
}

QJsonObject report(const TesterReport &r)
{
    QJsonArray trades;
    for (const TesterTrade &t : r.trades)
        trades.append(tradeJson(t));
    // The curve as rows [time, balance, equity, lowest equity]: a long curve stays readable.
    QJsonArray curve;
    // A row has no keys, so the order of its four numbers is the format: readReport() picks them
    // by position, and both places must change together.
    for (const TesterPoint &p : r.curve)
        curve.append(
            QJsonArray{double(p.time), number(p.balance), number(p.equity), number(p.lowEquity)});
    QJsonArray log;
    for (const QString &line : r.log)
        log.append(line);
    return QJsonObject{
        {QStringLiteral("settings"), settings(r.settings)},
        {QStringLiteral("expertName"), r.expertName},
        {QStringLiteral("barsTotal"), double(r.barsTotal)},
        {QStringLiteral("barsDone"), double(r.barsDone)},
        {QStringLiteral("firstBarTime"), double(r.firstBarTime)},
        {QStringLiteral("lastBarTime"), double(r.lastBarTime)},
        {QStringLiteral("partial"), r.partial},
        {QStringLiteral("error"), r.error},
        {QStringLiteral("finalBalance"), number(r.finalBalance)},
        {QStringLiteral("figures"), figures(r.figures)},
        {QStringLiteral("verdict"), verdictJson(r.verdict)},
        {QStringLiteral("trades"), trades},
        {QStringLiteral("curve"), curve},
        {QStringLiteral("log"), log},
        {QStringLiteral("droppedLines"), r.droppedLines},
    };
}

QByteArray reportBytes(const TesterReport &r)
{
    return QJsonDocument(report(r)).toJson(QJsonDocument::Indented);
}

// The nested readers share one error string, so a fault in the settings, the verdict or a trade
// ends up in the same place; figures are the exception. Reading continues after a fault, and the
// report returned may be partly filled.
TesterReport readReport(const QJsonObject &o, QString *error)
{
    TesterReport r;
    QString local;
    QString *e = error ? error : &local;
    Fields f(o, QString(), e);
    // Without a settings member this passes an empty object, and the range checks in
    // readSettings() then judge the default values.
    r.settings = readSettings(f.object("settings"), e);
    f.text("expertName", &r.expertName);
    f.integer("barsTotal", &r.barsTotal);
    f.integer("barsDone", &r.barsDone);
    f.integer("firstBarTime", &r.firstBarTime);
    f.integer("lastBarTime", &r.lastBarTime);
    f.boolean("partial", &r.partial);
    f.text("error", &r.error);
    f.number("finalBalance", &r.finalBalance);
    r.figures = readFigures(f.object("figures"));
    r.verdict = readVerdict(f.object("verdict"), e);
    for (const QJsonValue v : f.array("trades"))
        r.trades.append(readTrade(v.toObject(), e));
    for (const QJsonValue v : f.array("curve")) {
        const QJsonArray row = v.toArray();
        r.curve.push_back(TesterPoint{qint64(row.at(0).toDouble()), row.at(1).toDouble(),
                                      row.at(2).toDouble(), row.at(3).toDouble()});
    }
    // An entry that is not a text becomes an empty line, so the number of lines stays the same.
    for (const QJsonValue v : f.array("log"))
        r.log.append(v.toString());
    f.integer("droppedLines", &r.droppedLines);
    return r;
}

// Carries the inputs, figures and verdict of one result, without the trades, curve and log that
// report() writes.
QJsonObject row(const TesterResultRow &r)
{
    return QJsonObject{
        {QStringLiteral("index"), double(r.index)},
        {QStringLiteral("inputs"), inputsJson(r.inputs)},
        {QStringLiteral("figures"), figures(r.figures)},
        {QStringLiteral("verdict"), verdictJson(r.verdict)},
        {QStringLiteral("error"), r.error},
    };
}

// The helpers accept a null error, so it is passed on as it came; mistyped members then simply
// keep their defaults.
TesterResultRow readRow(const QJsonObject &o, QString *error)
{
    TesterResultRow r;
    Fields f(o, tr("a row's "), error);
    f.integer("index", &r.index);
    r.inputs = readInputs(f.array("inputs"), error);
    r.figures = readFigures(f.object("figures"));
    r.verdict = readVerdict(f.object("verdict"), error);
    f.text("error", &r.error);
    return r;
}

// The list is wrapped in an object under "rows", the shape that readRows() insists on.
QByteArray rowsBytes(const QList<TesterResultRow> &rows)
{
    QJsonArray out;
    for (const TesterResultRow &r : rows)
        out.append(row(r));
    return QJsonDocument(QJsonObject{{QStringLiteral("rows"), out}})
        .toJson(QJsonDocument::Indented);
}

// With an error string given, the first faulty row discards those read before it. The string must
// be empty on entry, or text from an earlier call would make the first row count as faulty.
QList<TesterResultRow> readRows(const QByteArray &bytes, QString *error)
{
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    // The parse result is tested first, then the top level, then the list itself, so the loop
    // below can rely on "rows" being an array. An empty array is valid and gives no rows.
    if (parse.error != QJsonParseError::NoError || !document.isObject() ||
        !document.object().value(QStringLiteral("rows")).isArray()) {
        if (error)
            *error = tr("not a list of results: %1").arg(parse.errorString());
        return {};
    }
    QList<TesterResultRow> rows;
    for (const QJsonValue v : document.object().value(QStringLiteral("rows")).toArray()) {
        rows.append(readRow(v.toObject(), error));
        if (error && !error->isEmpty())
            return {};
    }
    return rows;
}

QJsonObject range(const TesterInputRange &r)
{
    return QJsonObject{{QStringLiteral("name"), r.name},
                       {QStringLiteral("from"), number(r.from)},
                       {QStringLiteral("to"), number(r.to)},
                       {QStringLiteral("step"), number(r.step)}};
}

TesterInputRange readRange(const QJsonObject &o, QString *error)
{
    TesterInputRange r;
    Fields f(o, tr("a range's "), error);
    f.text("name", &r.name);
    f.number("from", &r.from);
    f.number("to", &r.to);
    f.number("step", &r.step);
    // Applied once the members have the right types. From 10 to 30 with step 5 passes, and so does
    // a range whose ends are equal; a step of 0, or a "to" of 5 with the same start, is refused.
    if (error && error->isEmpty() && (r.name.isEmpty() || !(r.step > 0) || r.to < r.from))
        *error = tr("a range needs a name, a step above 0 and \"to\" not below \"from\"");
    return r;
}

} // namespace TesterJson
