#include "timesync/SyncPage.h"

#include "base/DateTime.h"
#include "base/ErrorReport.h"
#include "base/ValueText.h"
#include "platform/Dialogs.h"
#include "widgets/GradientPanel.h"

#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace quarvel {

namespace {

const QString kFailed = QStringLiteral("Ошибка получения времени");
const QString kTooFar = QStringLiteral("Разница больше 1000 с, не применено");

// A value label: centred white text on a coloured bar.
QLabel* ValueLabel(QWidget* parent, const char* name, QRect geometry, bool bold = false)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    label->setStyleSheet(QStringLiteral("QLabel { background: #4a6fa5; color: white; }"));
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

QLabel* Caption(QWidget* parent, const QString& text, QRect geometry)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    return label;
}

} // namespace

SyncPage::SyncPage(TimeSync& sync, const Clock& clock, QString settingsPath, QWidget* parent)
    : QWidget(parent), m_sync(sync), m_clock(clock), m_schedule(std::move(settingsPath), 0),
      m_lastSyncText(LastSyncText(0))
{
    // In place from the start, as the built page sizes it.
    setFixedSize(431, 230);
    TimerAtom.setInterval(1000);
    TimerSync.setInterval(65000);
    connect(&TimerAtom, &QTimer::timeout, this, &SyncPage::TimerAtomTimer);
    connect(&TimerSync, &QTimer::timeout, this, &SyncPage::TimerSyncTimer);
    TimerSync.start();
}

void SyncPage::Build()
{
    if (m_cbEvery)
        return;
    BuildTimes();
    BuildSettings();
    connect(m_bGet, &QPushButton::clicked, this, &SyncPage::bGetClick);
    connect(m_bUpdate, &QPushButton::clicked, this, &SyncPage::bUpdateClick);
    SetBusy(m_busy);
}

void SyncPage::BuildTimes()
{
    Caption(this, QStringLiteral("Ваше время:"), {8, 8, 130, 21});
    m_lbLocalTime = ValueLabel(this, "lbLocalTime", {140, 8, 283, 21});
    Caption(this, QStringLiteral("Время на сервере:"), {8, 34, 130, 21});
    m_lbServerTime = ValueLabel(this, "lbServerTime", {140, 34, 283, 21});
    Caption(this, QStringLiteral("Разница времени:"), {8, 60, 130, 21});
    m_lbDiff = ValueLabel(this, "lbDiff", {140, 60, 283, 21}, true);
    m_lbLastSync = new QLabel(this);
    m_lbLastSync->setObjectName(QStringLiteral("lbLastSync"));
    m_lbLastSync->setGeometry(8, 86, 415, 17);
    m_lbLastSync->setText(m_lastSyncText);

    m_bGet = new QPushButton(QStringLiteral("Получить время"), this);
    m_bGet->setObjectName(QStringLiteral("bGet"));
    m_bGet->setGeometry(140, 108, 138, 25);
    m_bUpdate = new QPushButton(QStringLiteral("Применить"), this);
    m_bUpdate->setObjectName(QStringLiteral("bUpdate"));
    m_bUpdate->setGeometry(285, 108, 138, 25);
}

void SyncPage::BuildSettings()
{
    AddCaptionBar(*this, QStringLiteral("grpnSettings"), QStringLiteral("Настройки"),
                  QRect(0, 140, 431, 20), StyleCaptionBar);

    // The schedule's caption is the longest of the page: the settings' boxes leave it room.
    Caption(this, QStringLiteral("Сервер:"), {8, 168, 180, 21});
    m_cbServer = new QComboBox(this);
    m_cbServer->setObjectName(QStringLiteral("cbServer"));
    m_cbServer->setEditable(true);
    m_cbServer->setInsertPolicy(QComboBox::NoInsert);
    m_cbServer->addItems(SntpServers());
    m_cbServer->setCurrentIndex(m_server);
    m_cbServer->setGeometry(190, 168, 233, 21);
    Caption(this, QStringLiteral("Синхронизировать каждые:"), {8, 198, 180, 21});
    m_cbEvery = new QComboBox(this);
    m_cbEvery->setObjectName(QStringLiteral("cbEvery"));
    m_cbEvery->addItems(SyncIntervalNames());
    m_cbEvery->setCurrentIndex(m_every);
    m_cbEvery->setGeometry(190, 198, 145, 21);
}

void SyncPage::LoadSync(int server, int every, double nextSync, double lastSync)
{
    const auto inList = [](int index, qsizetype count) {
        return index >= 0 && index < count ? index : -1;
    };
    m_server = inList(server, SntpServers().size());
    m_every = inList(every, SyncIntervalNames().size());
    if (m_cbEvery) {
        m_cbServer->setCurrentIndex(m_server);
        m_cbEvery->setCurrentIndex(m_every);
    }
    m_schedule = SyncSchedule(m_schedule.SettingsPath(), nextSync);
    SetLastSyncText(LastSyncText(lastSync));
}

int SyncPage::ServerIndex() const
{
    return m_cbServer ? m_cbServer->currentIndex() : m_server;
}

int SyncPage::EveryIndex() const
{
    return m_cbEvery ? m_cbEvery->currentIndex() : m_every;
}

QString SyncPage::ServerText() const
{
    if (m_cbServer)
        return m_cbServer->currentText();
    return m_server >= 0 ? SntpServers().at(m_server) : QString();
}

void SyncPage::ShowSyncTab()
{
    Build();
    m_lbServerTime->clear();
    m_lbDiff->clear();
    m_lastServerTime = 0;
    m_lbLocalTime->setText(DateTimeText(m_clock.Now()));
    TimerAtom.start();
}

void SyncPage::ShowStatus(const QString& server, const QString& difference)
{
    if (!m_lbDiff)
        return;
    m_lbServerTime->setText(server);
    m_lbDiff->setText(difference);
}

void SyncPage::SetLastSyncText(const QString& text)
{
    m_lastSyncText = text;
    if (m_lbLastSync)
        m_lbLastSync->setText(text);
}

void SyncPage::SetBusy(bool busy)
{
    m_busy = busy;
    if (!m_bGet)
        return;
    m_bGet->setEnabled(!busy);
    m_bUpdate->setEnabled(!busy);
}

void SyncPage::bGetClick()
{
    Guarded([&] {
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
    m_clockDifference = m_clock.Now() - m_lastServerTime;
    m_lbLocalTime->setText(DateTimeText(m_clock.Now()));
    ShowStatus(DateTimeText(m_lastServerTime), DifferenceText(m_clockDifference));
}

void SyncPage::bUpdateClick()
{
    Guarded([&] { Apply(true); });
}

void SyncPage::Apply(bool mayAsk)
{
    if (m_sync.IsBusy())
        return;
    const QString server = ServerText();
    ShowStatus(QStringLiteral("Сервер ") + server, QString());
    SetBusy(true);
    TimeSync::ConfirmOffset confirm;
    if (mayAsk)
        confirm = [self = QPointer<SyncPage>(this)](qint64 offsetMicros) {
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
        m_lastServerTime = 0;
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

void SyncPage::TimerAtomTimer()
{
    Guarded([&] {
        const double now = m_clock.Now();
        m_lbLocalTime->setText(DateTimeText(now));
        if (m_lastServerTime != 0)
            m_lbServerTime->setText(DateTimeText(now - m_clockDifference));
    });
}

void SyncPage::TimerSyncTimer()
{
    Guarded([&] {
        // A query or setting under way: this check waits for the next one.
        if (m_sync.IsBusy())
            return;
        if (m_schedule.TimerSyncTimer(EveryIndex(), m_clock.Now()))
            Apply(false);
    });
}

} // namespace quarvel
