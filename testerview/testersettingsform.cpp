/*
 * Builds the form for one test and turns its fields into a TesterSettings value. Lists, account
 * values and selections come in through the setters; choosing an expert makes readExpert parse the
 * script and hand its declared inputs to the input fields, and choosing a symbol refreshes the
 * spread and commission. Market facts are not stored: m_facts is asked each time they are needed,
 * and the form copes with having no source yet. settings reads everything back, checks it and
 * stops at the first problem. A timer keeps the shown spread fresh, but only while the form is
 * visible.
 */
#include "testerview/testersettingsform.h"

#include "market/timeframes.h"
#include "tester/testerinputs.h"
#include "testerview/testerinputfields.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Scripts past this size are not read for their inputs: the expert process refuses them too.
constexpr qint64 maxScriptBytes = qint64{4} * 1024 * 1024;

// Makes a box for a percentage from 0 to 100 with two decimals. The range also clamps values set
// by code, so setRules with 120 would show 100. The caller still sets the object name.
QDoubleSpinBox *percentBox(QWidget *parent, const QString &name)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setRange(0, 100);
    box->setDecimals(2);
    box->setSuffix(QStringLiteral(" %"));
    box->setAccessibleName(name);
    return box;
}

// Puts several widgets on one line of a form. The layout gives them the holder as their parent,
// and the stretch at the end keeps them together on the left.
QWidget *row(QWidget *parent, std::initializer_list<QWidget *> widgets)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    layout->addStretch(1);
    return holder;
}

} // namespace

TesterSettingsForm::TesterSettingsForm(QWidget *parent) : QWidget(parent)
{
    // The fields have to exist before the timer's slot or the focus proxy can use them. The timer
    // is only prepared here; showEvent starts it.
    buildFields();
    m_spreadTimer = new QTimer(this);
    m_spreadTimer->setInterval(1000);
    connect(m_spreadTimer, &QTimer::timeout, this, &TesterSettingsForm::showSpread);
    // Opening the tester puts the keyboard on its first field.
    setFocusProxy(m_expert);
}

TesterSettingsForm::~TesterSettingsForm() = default;

// Creates all fields with their defaults. Defaults set before a connection is made reach no
// handler, so the enabled states are applied by hand after each connect. The expert and symbol
// boxes stay empty until setExperts and setSymbols fill them.
void TesterSettingsForm::buildFields()
{
    // Side by side: the test, the account it is held to, the market and the inputs.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    auto *test = new QGroupBox(tr("Test"), this);
    auto *testForm = new QFormLayout(test);
    testForm->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    m_expert = new QComboBox(test);
    m_expert->setObjectName(QStringLiteral("testerExpert"));
    m_expert->setAccessibleName(tr("Expert"));
    m_expert->setMinimumContentsLength(16);
    testForm->addRow(tr("&Expert:"), m_expert);
    m_symbol = new QComboBox(test);
    m_symbol->setObjectName(QStringLiteral("testerSymbol"));
    m_symbol->setAccessibleName(tr("Symbol"));
    testForm->addRow(tr("S&ymbol:"), m_symbol);
    m_timeframe = new QComboBox(test);
    m_timeframe->setObjectName(QStringLiteral("testerTimeframe"));
    m_timeframe->setAccessibleName(tr("Timeframe"));
    // The label is what the user sees; the code is kept as item data, which selectTimeframe
    // searches and settings reads.
    for (const QString &code : timeframeCodes())
        m_timeframe->addItem(labelForTimeframe(code), code);
    // The items were added in the order of timeframeCodes, so a position in that list is also the
    // index in the box.
    m_timeframe->setCurrentIndex(static_cast<int>(timeframeCodes().indexOf(defaultTimeframe())));
    testForm->addRow(tr("&Timeframe:"), m_timeframe);

    m_lastBars = new QRadioButton(tr("&Last bars"), test);
    m_lastBars->setObjectName(QStringLiteral("testerLastBars"));
    m_barCount = new QSpinBox(test);
    m_barCount->setObjectName(QStringLiteral("testerBarCount"));
    m_barCount->setAccessibleName(tr("Number of bars"));
    m_barCount->setRange(10, 1000000);
    m_barCount->setValue(1000);
    m_dateRange = new QRadioButton(tr("&Date range"), test);
    m_dateRange->setObjectName(QStringLiteral("testerDateRange"));
    m_from = new QDateEdit(test);
    m_from->setObjectName(QStringLiteral("testerFrom"));
    m_from->setAccessibleName(tr("From date"));
    m_from->setCalendarPopup(true);
    m_from->setDisplayFormat(QStringLiteral("yyyy.MM.dd"));
    m_to = new QDateEdit(test);
    m_to->setObjectName(QStringLiteral("testerTo"));
    m_to->setAccessibleName(tr("To date"));
    m_to->setCalendarPopup(true);
    m_to->setDisplayFormat(QStringLiteral("yyyy.MM.dd"));
    // Today is taken in UTC because settings turns both dates into UTC days; the local date can be
    // a day off.
    const QDate today = QDateTime::currentDateTimeUtc().date();
    m_to->setDate(today);
    m_from->setDate(today.addMonths(-1));
    // Each radio button ends up in its own row holder, and buttons exclude each other by
    // themselves only under one parent. The group is what ties the two together across the rows.
    auto *period = new QButtonGroup(this);
    period->addButton(m_lastBars);
    period->addButton(m_dateRange);
    m_lastBars->setChecked(true);
    testForm->addRow(tr("Period:"), row(test, {m_lastBars, m_barCount}));
    testForm->addRow(QString(), row(test, {m_dateRange, m_from, m_to}));
    const auto periodKind = [this] {
        m_barCount->setEnabled(m_lastBars->isChecked());
        m_from->setEnabled(m_dateRange->isChecked());
        m_to->setEnabled(m_dateRange->isChecked());
    };
    // Choosing either button changes the state of m_lastBars, so this one connection covers both
    // directions.
    connect(m_lastBars, &QRadioButton::toggled, this, periodKind);
    // The default was checked before the connection existed, so the handler is run once to disable
    // the date fields.
    periodKind();
    layout->addWidget(test, 0, Qt::AlignTop);

    auto *account = new QGroupBox(tr("Account"), this);
    auto *accountForm = new QFormLayout(account);
    accountForm->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    m_deposit = new QDoubleSpinBox(account);
    m_deposit->setObjectName(QStringLiteral("testerDeposit"));
    m_deposit->setAccessibleName(tr("Initial deposit"));
    m_deposit->setRange(1, 1e9);
    m_deposit->setDecimals(2);
    m_deposit->setGroupSeparatorShown(true);
    m_deposit->setValue(10000);
    accountForm->addRow(tr("Initial de&posit:"), m_deposit);
    m_rulesOn = new QCheckBox(tr("&Challenge rules"), account);
    m_rulesOn->setObjectName(QStringLiteral("testerRules"));
    accountForm->addRow(m_rulesOn);
    m_target = percentBox(account, tr("Profit target"));
    m_target->setObjectName(QStringLiteral("testerTarget"));
    accountForm->addRow(tr("Profit target:"), m_target);
    m_daily = percentBox(account, tr("Daily loss limit"));
    m_daily->setObjectName(QStringLiteral("testerDailyLoss"));
    accountForm->addRow(tr("Daily loss limit:"), m_daily);
    m_maxLoss = percentBox(account, tr("Maximum loss"));
    m_maxLoss->setObjectName(QStringLiteral("testerMaxLoss"));
    accountForm->addRow(tr("Maximum loss:"), m_maxLoss);
    m_dayStart = new QTimeEdit(account);
    m_dayStart->setObjectName(QStringLiteral("testerDayStart"));
    m_dayStart->setAccessibleName(tr("The trading day starts at, UTC"));
    m_dayStart->setDisplayFormat(QStringLiteral("HH:mm"));
    accountForm->addRow(tr("Day starts (UTC):"), m_dayStart);
    // The rule fields are only disabled, not cleared, so their values survive unticking and
    // ticking the box. The casts give the list one element type, which the loop needs.
    const auto rulesShown = [this](bool on) {
        for (QWidget *field :
             {static_cast<QWidget *>(m_target), static_cast<QWidget *>(m_daily),
              static_cast<QWidget *>(m_maxLoss), static_cast<QWidget *>(m_dayStart)})
            field->setEnabled(on);
    };
    connect(m_rulesOn, &QCheckBox::toggled, this, rulesShown);
    // The box starts unticked and sends no signal for that, so the fields are disabled by hand.
    rulesShown(false);
    layout->addWidget(account, 0, Qt::AlignTop);

    auto *market = new QGroupBox(tr("Market"), this);
    auto *marketForm = new QFormLayout(market);
    marketForm->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    m_currentSpread = new QRadioButton(tr("C&urrent spread"), market);
    m_currentSpread->setObjectName(QStringLiteral("testerCurrentSpread"));
    m_currentSpreadValue = new QLabel(market);
    m_fixedSpread = new QRadioButton(tr("&Fixed spread"), market);
    m_fixedSpread->setObjectName(QStringLiteral("testerFixedSpread"));
    m_spread = new QSpinBox(market);
    m_spread->setObjectName(QStringLiteral("testerSpread"));
    m_spread->setAccessibleName(tr("Fixed spread in points"));
    m_spread->setRange(0, 100000);
    m_spread->setValue(10);
    m_spread->setSuffix(tr(" points"));
    // Needed for the same reason as the period group: the two spread buttons sit in different row
    // holders.
    auto *spreadKind = new QButtonGroup(this);
    spreadKind->addButton(m_currentSpread);
    spreadKind->addButton(m_fixedSpread);
    m_currentSpread->setChecked(true);
    connect(m_fixedSpread, &QRadioButton::toggled, m_spread, &QWidget::setEnabled);
    m_spread->setEnabled(false);
    marketForm->addRow(tr("Spread:"), row(market, {m_currentSpread, m_currentSpreadValue}));
    marketForm->addRow(QString(), row(market, {m_fixedSpread, m_spread}));
    m_commission = new QDoubleSpinBox(market);
    m_commission->setObjectName(QStringLiteral("testerCommission"));
    m_commission->setAccessibleName(tr("Commission per lot"));
    m_commission->setRange(0, 10000);
    m_commission->setDecimals(2);
    marketForm->addRow(tr("Co&mmission per lot:"), m_commission);
    auto *column = new QVBoxLayout;
    column->addWidget(market);
    auto *inputs = new QGroupBox(tr("Inputs"), this);
    auto *inputsLayout = new QVBoxLayout(inputs);
    m_inputs = new TesterInputFields(inputs);
    inputsLayout->addWidget(m_inputs);
    column->addWidget(inputs);
    column->addStretch(1);
    layout->addLayout(column);
    layout->addStretch(1);

    // The signal comes only when the index changes, so choosing the same expert again does not
    // read its script again.
    connect(m_expert, &QComboBox::currentIndexChanged, this, &TesterSettingsForm::readExpert);
    // A change of symbol replaces the commission with the new symbol's own, including one typed by
    // hand. Without a facts source or a symbol the commission stays as it is.
    connect(m_symbol, &QComboBox::currentIndexChanged, this, [this] {
        showSpread();
        if (m_facts && !m_symbol->currentText().isEmpty())
            m_commission->setValue(m_facts(m_symbol->currentText()).commissionPerLot);
    });
}

void TesterSettingsForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The timer's first tick comes a second after the start, so the spread is brought up to date
    // here first.
    showSpread();
    m_spreadTimer->start();
}

void TesterSettingsForm::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_spreadTimer->stop();
}

// Refills the list and keeps the chosen expert by its path when it is still there; otherwise the
// first one is chosen, or none for an empty list. If A was chosen and the new list is B, A, then A
// stays chosen and its script is not read again; if the new list is only B, B is chosen and read.
void TesterSettingsForm::setExperts(const QStringList &paths)
{
    const QString chosen = expertPath();
    {
        // Clearing and adding items moves the current index several times; without the blocker
        // each move would run readExpert on a passing choice.
        const QSignalBlocker blocker(m_expert);
        m_expert->clear();
        for (const QString &path : paths)
            m_expert->addItem(QFileInfo(path).completeBaseName(), path);
        const int again = m_expert->findData(chosen);
        m_expert->setCurrentIndex(again >= 0 ? again : (paths.isEmpty() ? -1 : 0));
    }
    // The blocked signals mean a real change has to be followed up by hand. The empty case counts
    // too, so that the input fields learn there is no expert.
    if (expertPath() != chosen || chosen.isEmpty())
        readExpert();
}

// Refills the list and keeps the chosen symbol by name, falling back to the first. The signals
// stay blocked to the end, so the work of the symbol handler is repeated here: the spread is
// always shown again, the commission only when the earlier symbol was not found, which leaves a
// typed commission alone while the symbol stays.
void TesterSettingsForm::setSymbols(const QList<SymbolRecord> &symbols)
{
    const QString chosen = m_symbol->currentText();
    const QSignalBlocker blocker(m_symbol);
    m_symbol->clear();
    for (const SymbolRecord &symbol : symbols)
        m_symbol->addItem(symbol.name);
    const int again = m_symbol->findText(chosen);
    m_symbol->setCurrentIndex(again >= 0 ? again : (symbols.isEmpty() ? -1 : 0));
    showSpread();
    if (again < 0 && m_facts && !m_symbol->currentText().isEmpty())
        m_commission->setValue(m_facts(m_symbol->currentText()).commissionPerLot);
}

void TesterSettingsForm::setFactsSource(FactsSource source)
{
    m_facts = std::move(source);
    showSpread();
}

void TesterSettingsForm::setAccount(const std::optional<AccountRecord> &account)
{
    // Without an account the fields keep what they show.
    if (!account)
        return;
    // A zero or negative balance is no usable deposit, so the field keeps its value.
    if (account->balance > 0)
        m_deposit->setValue(account->balance);
    if (!account->rules) {
        setRules(std::nullopt);
        return;
    }
    const AccountRecord::Rules &r = *account->rules;
    // The server rolls its days at midnight UTC.
    setRules(TesterRules::fromAmounts(r.dailyLossLimit, r.maxLoss, r.profitTarget,
                                      r.dayStartBalance, r.initialBalance));
}

// Without rules the box is unticked and the fields show the values of a default TesterRules.
// Ticking or unticking also enables or disables them through the toggled signal.
void TesterSettingsForm::setRules(const std::optional<TesterRules> &rules)
{
    m_rulesOn->setChecked(rules.has_value());
    const TesterRules shown = rules.value_or(TesterRules());
    m_target->setValue(shown.profitTargetPct);
    m_daily->setValue(shown.dailyLossPct);
    m_maxLoss->setValue(shown.maxLossPct);
    // The start of the day is held as minutes after midnight: 90 shows as 01:30, and settings
    // turns it back into 90.
    m_dayStart->setTime(QTime(0, 0).addSecs(shown.dayStartMinutesUtc * 60));
}

void TesterSettingsForm::setDeposit(double amount)
{
    m_deposit->setValue(amount);
}

// The experts have to be listed first: an unknown path changes nothing. A newly chosen one is read
// at once through the index signal.
void TesterSettingsForm::selectExpert(const QString &path)
{
    const int index = m_expert->findData(path);
    if (index >= 0)
        m_expert->setCurrentIndex(index);
}

// An unknown name leaves the choice alone; a new one also brings its own spread and commission
// through the index signal.
void TesterSettingsForm::selectSymbol(const QString &symbol)
{
    const int index = m_symbol->findText(symbol);
    if (index >= 0)
        m_symbol->setCurrentIndex(index);
}

void TesterSettingsForm::selectTimeframe(const QString &code)
{
    const int index = m_timeframe->findData(code);
    if (index >= 0)
        m_timeframe->setCurrentIndex(index);
}

void TesterSettingsForm::setLastBars(int bars)
{
    // Checking the button first also enables the count and disables the dates through the period
    // handler.
    m_lastBars->setChecked(true);
    m_barCount->setValue(bars);
}

void TesterSettingsForm::setDateRange(qint64 fromMs, qint64 toMs)
{
    m_dateRange->setChecked(true);
    m_from->setDate(QDateTime::fromMSecsSinceEpoch(fromMs, QTimeZone::utc()).date());
    m_to->setDate(QDateTime::fromMSecsSinceEpoch(toMs, QTimeZone::utc()).date());
}

void TesterSettingsForm::setFixedSpread(double points)
{
    m_fixedSpread->setChecked(true);
    m_spread->setValue(static_cast<int>(points));
}

QString TesterSettingsForm::expertPath() const
{
    // With nothing chosen the item data is empty, so an empty path means no expert throughout this
    // form.
    return m_expert->currentData().toString();
}

QList<TesterInput> TesterSettingsForm::declaredInputs() const
{
    return m_inputs->declared();
}

void TesterSettingsForm::setInputValues(const QList<TesterInput> &values)
{
    m_inputs->setValues(values);
}

// Reads the chosen script and passes its inputs, or the reason they could not be read, to the
// input fields. The signal goes out on failure too, so that listeners do not keep the inputs of
// the expert chosen before. With no expert both the list and the error are empty.
void TesterSettingsForm::readExpert()
{
    const QString path = expertPath();
    QList<TesterInput> declared;
    QString error;
    if (!path.isEmpty()) {
        QFile file(path);
        // The size is checked before readAll, so an oversized script is not loaded into memory.
        // Its message shows the limit as 4194304 / 1048576 = 4.
        if (!file.open(QIODevice::ReadOnly))
            error = file.errorString();
        else if (file.size() > maxScriptBytes)
            error =
                tr("the script is larger than %1 MiB").arg(maxScriptBytes / (qint64{1024} * 1024));
        else {
            const TesterInputs::Declared read =
                TesterInputs::parse(QString::fromUtf8(file.readAll()));
            declared = read.inputs;
            error = read.error;
        }
    }
    m_inputs->setDeclared(declared, error);
    emit declaredInputsChanged();
}

void TesterSettingsForm::showSpread()
{
    const QString symbol = m_symbol->currentText();
    // -1 stands for a missing source or symbol and falls in with the negative spread of a symbol
    // without a price. A spread of 0 is a real one and is shown.
    const double points = (m_facts && !symbol.isEmpty()) ? m_facts(symbol).spreadPoints : -1;
    m_currentSpreadValue->setText(points >= 0 ? tr("%1 points").arg(QString::number(points, 'f', 1))
                                              : tr("no price yet"));
}

// Fills the settings field by field and returns nothing at the first problem, with its message in
// error; error may be null. On success error is not touched, so the caller should go by the
// returned value.
std::optional<TesterSettings> TesterSettingsForm::settings(QString *error) const
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return std::optional<TesterSettings>();
    };
    TesterSettings s;
    s.expertPath = expertPath();
    if (s.expertPath.isEmpty())
        return fail(tr("Choose an expert from the Experts folder."));
    s.symbol = m_symbol->currentText();
    if (s.symbol.isEmpty())
        return fail(tr("Choose a symbol."));
    // The facts are asked for once, so digits, conversion and spread come from the same answer.
    // Without a source the defaults apply, whose spread of -1 lets only a fixed spread through.
    const SymbolFacts facts = m_facts ? m_facts(s.symbol) : SymbolFacts();
    s.digits = facts.digits;
    s.contractSize = facts.contractSize;
    s.quoteToAccount = facts.quoteToAccount;
    s.timeframe = m_timeframe->currentData().toString();
    if (m_lastBars->isChecked()) {
        s.period.kind = TesterPeriod::Kind::LastBars;
        s.period.bars = m_barCount->value();
    } else {
        s.period.kind = TesterPeriod::Kind::DateRange;
        s.period.fromMs =
            QDateTime(m_from->date(), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
        // The whole last day is in the range.
        s.period.toMs =
            QDateTime(m_to->date().addDays(1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
        // The end is midnight after the last day, so equal dates give a full 24 hours. From the
        // 5th to the 4th, both ends fall on the 5th at 00:00, which is why equality is refused as
        // well.
        if (s.period.toMs <= s.period.fromMs)
            return fail(tr("The period ends before it starts."));
    }
    s.initialDeposit = m_deposit->value();
    if (m_rulesOn->isChecked()) {
        TesterRules rules;
        rules.profitTargetPct = m_target->value();
        rules.dailyLossPct = m_daily->value();
        rules.maxLossPct = m_maxLoss->value();
        rules.dayStartMinutesUtc = m_dayStart->time().hour() * 60 + m_dayStart->time().minute();
        // With all three limits at 0 there is nothing to hold the test to, so the rules stay unset
        // although the box is ticked.
        if (rules.profitTargetPct > 0 || rules.dailyLossPct > 0 || rules.maxLossPct > 0)
            s.rules = rules;
    }
    if (m_currentSpread->isChecked()) {
        // A negative spread means no price has come yet, and a test cannot use it; 0 passes.
        if (facts.spreadPoints < 0)
            return fail(tr("%1 has no price yet: choose a fixed spread.").arg(s.symbol));
        // The spread is fixed at this moment: later price moves do not reach settings already
        // returned.
        s.spreadPoints = facts.spreadPoints;
        s.spreadIsCurrent = true;
    } else {
        s.spreadPoints = m_spread->value();
        s.spreadIsCurrent = false;
    }
    s.commissionPerLot = m_commission->value();
    QString inputError;
    s.inputs = m_inputs->values(&inputError);
    // Problems with the inputs are reported last, once all other fields have passed.
    if (!inputError.isEmpty())
        return fail(inputError);
    return s;
}
