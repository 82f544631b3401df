// SPDX-License-Identifier: GPL-3.0-or-later
#include "timesync/SyncPage.h"

#include "base/DateTime.h"
#include "base/ErrorReport.h"
#include "base/ValueText.h"
#include "platform/Dialogs.h"
#include "ui_SyncPage.h"
#include "widgets/GradientPanel.h"
#include "widgets/FitCaptions.h"

#include <QLineEdit>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace quarvel {

namespace {

// Texts for the difference line: the first for a failed query or apply, the second when TimeSync
// refuses an offset over 1000 s.
const QString kFailed = QStringLiteral("Ошибка получения времени");
const QString kTooFar = QStringLiteral("Разница больше 1000 с, не применено");

// The schedule's first check after start-up, and its next when a query is under way.
constexpr double kScheduleSettle = 65 * kSecond;
// CheckSchedule rearms the schedule timer with this delay before each check, so a busy client or a
// failed check still leads to another check later.
constexpr int kBusyRetryMs = 65000;
// The longest the schedule's timer is armed for: a far due moment (days) does not fit its
// milliseconds, and a lost clock-change notice or a suspend costs at most this.
constexpr int kLongestWaitMs = 3600000;

} // namespace

// The schedule starts with no next moment (0), and the first check is held back by
// kScheduleSettle. m_timerSync is not started here; LoadSync, ClockChanged or a change of the
// interval entry arms it.
SyncPage::SyncPage(TimeSync& sync, const Clock& clock, QString settingsPath, QWidget* parent)
    : QWidget(parent), m_sync(sync), m_clock(clock), m_schedule(std::move(settingsPath), 0),
      m_firstCheck(clock.Now() + kScheduleSettle), m_lastSyncText(LastSyncText(0))
{
    // In place from the start, as the built page sizes it.
    setFixedSize(431, 230);
    m_timerAtom.setObjectName(QStringLiteral("TimerAtom"));
    // Ticks once a second while the page is visible; showEvent starts it and hideEvent stops it.
    m_timerAtom.setInterval(1000);
    m_timerSync.setObjectName(QStringLiteral("TimerSync"));
    // Single shot: every firing reaches CheckSchedule, which arms the timer again.
    m_timerSync.setSingleShot(true);
    connect(&m_timerAtom, &QTimer::timeout, this, &SyncPage::RefreshTimes);
    connect(&m_timerSync, &QTimer::timeout, this, &SyncPage::CheckSchedule);
}

SyncPage::~SyncPage() = default;

void SyncPage::Build()
{
    // Build is idempotent; showEvent and ShowSyncTab both call it.
    if (ui)
        return;
    ui = std::make_unique<Ui::SyncPage>();
    ui->setupUi(this);
    ui->lbLastSync->setText(m_lastSyncText);
    // The lists are filled before their indices are set, otherwise setCurrentIndex would have no
    // entry to select.
    ui->cbServer->addItems(SntpServers());
    // The server is typed in the list's own field, which its label does not name.
    if (QLineEdit* field = ui->cbServer->lineEdit())
        field->setAccessibleName(QString(ui->Label4->text()).remove(u'&').chopped(1));
    ui->cbServer->setCurrentIndex(m_server);
    ui->cbEvery->addItems(SyncIntervalNames());
    ui->cbEvery->setCurrentIndex(m_every);
    if (StyleCaptionBar)
        StyleCaptionBar(*ui->grpnSettings);
    connect(ui->bGet, &QPushButton::clicked, this, &SyncPage::QueryServer);
    connect(ui->bUpdate, &QPushButton::clicked, this, &SyncPage::SetClockFromServer);
    connect(ui->cbEvery, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { ArmTimerSync(); }); });
    // Reapplies the busy state held so far, so a query started before Build leaves the buttons
    // disabled.
    SetBusy(m_busy);
    FitCaptions(*this);
}

void SyncPage::LoadSync(int server, int every, double nextSync, double lastSync)
{
    const auto inList = [](int index, qsizetype count) {
        return index >= 0 && index < count ? index : -1;
    };
    // An index outside its list becomes -1: every=7 with five interval names selects nothing.
    m_server = inList(server, SntpServers().size());
    m_every = inList(every, SyncIntervalNames().size());
    // The schedule is rebuilt on the same settings path with the loaded next moment.
    m_schedule = SyncSchedule(m_schedule.SettingsPath(), nextSync);
    if (ui) {
        ui->cbServer->setCurrentIndex(m_server);
        ui->cbEvery->setCurrentIndex(m_every);
    }
    SetLastSyncText(LastSyncText(lastSync));
    ArmTimerSync();
}

int SyncPage::ServerIndex() const
{
    return ui ? ui->cbServer->currentIndex() : m_server;
}

int SyncPage::EveryIndex() const
{
    return ui ? ui->cbEvery->currentIndex() : m_every;
}

QString SyncPage::ServerText() const
{
    if (ui)
        return ui->cbServer->currentText();
    // With no selection (-1) the server text is empty.
    return m_server >= 0 ? SntpServers().at(m_server) : QString();
}

void SyncPage::ShowSyncTab()
{
    Build();
    ui->lbServerTime->clear();
    ui->lbDiff->clear();
    // With m_lastServerTime at 0, RefreshTimes stops running the server's time on.
    m_lastServerTime = 0;
    ui->lbLocalTime->setText(DateTimeText(m_clock.Now()));
}

void SyncPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Guarded([&] {
        // Build must come before RefreshTimes, which uses `ui` without checking it.
        Build();
        RefreshTimes();
        m_timerAtom.start();
    });
}

void SyncPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timerAtom.stop();
}

void SyncPage::ClockChanged()
{
    Guarded([&] {
        // The settle moment can only move earlier: if the clock is set back an hour, now plus the
        // settle delay is the smaller value and replaces it; a jump forward leaves it as it was.
        m_firstCheck = std::min(m_firstCheck, m_clock.Now() + kScheduleSettle);
        ArmTimerSync();
    });
}

void SyncPage::ShowStatus(const QString& server, const QString& difference)
{
    if (!ui)
        return;
    ui->lbServerTime->setText(server);
    ui->lbDiff->setText(difference);
}

void SyncPage::SetLastSyncText(const QString& text)
{
    m_lastSyncText = text;
    if (ui)
        ui->lbLastSync->setText(text);
}

void SyncPage::SetBusy(bool busy)
{
    m_busy = busy;
    if (!ui)
        return;
    ui->bGet->setEnabled(!busy);
    ui->bUpdate->setEnabled(!busy);
}

void SyncPage::QueryServer()
{
    Guarded([&] {
        // Only one operation at a time; a click while TimeSync is busy does nothing.
        if (m_sync.IsBusy())
            return;
        const QString server = ServerText();
        ShowStatus(QStringLiteral("Сервер ") + server, QString());
        SetBusy(true);
        m_sync.Query(server,
                     [self = QPointer<SyncPage>(this)](const TimeSync::QueryOutcome& outcome) {
                         if (!self)
                             return;
                         self->SetBusy(false);
                         Guarded([&] { self->Queried(outcome); });
                     });
    });
}

void SyncPage::Queried(const TimeSync::QueryOutcome& outcome)
{
    if (outcome.status != SntpResult::Status::Ok) {
        // A silent server leaves nothing to show; a network error keeps what was measured.
        if (outcome.status == SntpResult::Status::NoAnswer)
            m_lastServerTime = 0;
        ShowStatus(QString(), kFailed);
        return;
    }
    m_lastServerTime = outcome.serverTime;
    // Local minus server time; RefreshTimes subtracts it from each new now to keep the server's
    // time running.
    m_clockDifference = m_clock.Now() - m_lastServerTime;
    ui->lbLocalTime->setText(DateTimeText(m_clock.Now()));
    ShowStatus(DateTimeText(m_lastServerTime), DifferenceText(m_clockDifference));
}

void SyncPage::SetClockFromServer()
{
    Guarded([&] { Apply(true); });
}

void SyncPage::Apply(bool mayAsk)
{
    // The schedule can reach Apply before Build; ServerText and ShowStatus both work without
    // controls.
    if (m_sync.IsBusy())
        return;
    const QString server = ServerText();
    ShowStatus(QStringLiteral("Сервер ") + server, QString());
    SetBusy(true);
    TimeSync::ConfirmOffset confirm;
    // Without `mayAsk` the confirmation stays empty.
    if (mayAsk)
        confirm = [self = QPointer<SyncPage>(this)](qint64 offsetMicros) {
            // A page that has been destroyed answers no.
            return self && self->ConfirmFarOffset(offsetMicros);
        };
    m_sync.Apply(
        server, mayAsk,
        [self = QPointer<SyncPage>(this)](TimeSync::ApplyOutcome outcome) {
            if (!self)
                return;
            self->SetBusy(false);
            Guarded([&] { self->Applied(outcome); });
        },
        std::move(confirm));
}

bool SyncPage::ConfirmFarOffset(qint64 offsetMicros)
{
    if (!m_dialogs)
        return false;
    // The offset is converted from microseconds to seconds and then to the clock's units through
    // kSecond.
    const double serverTime = m_clock.Now() + double(offsetMicros) / 1e6 * kSecond;
    const QString question =
        QStringLiteral("Время на сервере: %1.\nЧасы компьютера расходятся с ним больше чем на "
                       "1000 секунд. Перевести часы?")
            .arg(DateTimeText(serverTime));
    return m_dialogs->Message(this, QStringLiteral("Кварвел"), question, Dialogs::Icon::Question,
                              Dialogs::Buttons::YesNo) == Dialogs::Answer::Yes;
}

void SyncPage::Applied(TimeSync::ApplyOutcome outcome)
{
    switch (outcome) {
    case TimeSync::ApplyOutcome::Synchronised:
        ShowStatus(QString(), QStringLiteral("Время синхронизировано"));
        // After the clock is set, the measured server time and difference no longer apply.
        m_lastServerTime = 0;
        // RecordLastSync returns the text that the last-sync label shows.
        SetLastSyncText(m_schedule.RecordLastSync(m_clock.Now()));
        break;
    case TimeSync::ApplyOutcome::SystemSynchronises:
        ShowStatus(QString(), QStringLiteral("Время синхронизируется системой"));
        break;
    case TimeSync::ApplyOutcome::Failed:
        ShowStatus(QString(), kFailed);
        break;
    case TimeSync::ApplyOutcome::TooFar:
        ShowStatus(QString(), kTooFar);
        break;
    }
}

void SyncPage::RefreshTimes()
{
    Guarded([&] {
        // One reading of now serves both labels, so the two times stay exactly the difference
        // apart.
        const double now = m_clock.Now();
        ui->lbLocalTime->setText(DateTimeText(now));
        if (m_lastServerTime != 0)
            ui->lbServerTime->setText(DateTimeText(now - m_clockDifference));
    });
}

void SyncPage::CheckSchedule()
{
    // Until the check arms it for the next due moment, the schedule looks again a while later:
    // a query under way, or an error in the check, does not end it.
    m_timerSync.start(kBusyRetryMs);
    Guarded([&] {
        // A busy client returns early; the timer set above brings the next try.
        if (m_sync.IsBusy())
            return;
        const bool due = m_schedule.CheckSchedule(EveryIndex(), m_clock.Now());
        // The timer is armed before Apply, from the schedule as CheckSchedule has just updated it,
        // replacing the retry delay.
        ArmTimerSync();
        if (due)
            Apply(false);
    });
}

void SyncPage::ArmTimerSync()
{
    // With "Никогда" (or no entry) nothing is due, and nothing wakes the program for it.
    if (!SyncInterval(EveryIndex())) {
        m_timerSync.stop();
        return;
    }
    // Due strictly after NextSync.
    m_timerSync.start(MillisecondsUntil(std::max(m_schedule.NextSyncTime(), m_firstCheck)));
}

int SyncPage::MillisecondsUntil(double moment) const
{
    // Counted in real time, so that a daylight-saving change moves nothing; in the hour that
    // repeats when the clocks go back, the local difference holds.
    double seconds = RealFromLocal(moment) - m_clock.RealNow();
    // If the real-time span is not positive (a moment already past, or inside the repeated hour),
    // the local difference is used instead.
    if (!(seconds > 0))
        seconds = (moment - m_clock.Now()) / kSecond;
    // Rounding up and adding 1 ms makes the timer fire strictly after the moment: 2.3004 s gives
    // 2302 ms. A past moment clamps to 1 ms and a far one to an hour.
    const double ms = std::ceil(seconds * 1000) + 1;
    return int(std::clamp(ms, 1.0, double(kLongestWaitMs)));
}

} // namespace quarvel
