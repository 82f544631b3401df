#include "timesync/SyncPage.h"

#include "base/ErrorReport.h"
#include "base/ValueText.h"

#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace quarvel {

namespace {

const QString kFailed = QStringLiteral("Ошибка получения времени");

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
    : QWidget(parent), m_sync(sync), m_clock(clock), m_schedule(std::move(settingsPath), 0)
{
    BuildControls();
    TimerAtom.setInterval(1000);
    TimerSync.setInterval(65000);
    connect(&TimerAtom, &QTimer::timeout, this, &SyncPage::TimerAtomTimer);
    connect(&TimerSync, &QTimer::timeout, this, &SyncPage::TimerSyncTimer);
    TimerSync.start();
}

void SyncPage::BuildControls()
{
    setFixedSize(431, 230);
    Caption(this, QStringLiteral("Ваше время:"), {8, 8, 130, 21});
    lbLocalTime = ValueLabel(this, "lbLocalTime", {140, 8, 283, 21});
    Caption(this, QStringLiteral("Время на сервере:"), {8, 34, 130, 21});
    lbServerTime = ValueLabel(this, "lbServerTime", {140, 34, 283, 21});
    Caption(this, QStringLiteral("Разница времени:"), {8, 60, 130, 21});
    lbDiff = ValueLabel(this, "lbDiff", {140, 60, 283, 21}, true);
    lbLastSync = new QLabel(this);
    lbLastSync->setObjectName(QStringLiteral("lbLastSync"));
    lbLastSync->setGeometry(8, 86, 415, 17);
    lbLastSync->setText(LastSyncText(0));

    bGet = new QPushButton(QStringLiteral("Получить время"), this);
    bGet->setObjectName(QStringLiteral("bGet"));
    bGet->setGeometry(140, 108, 138, 25);
    bUpdate = new QPushButton(QStringLiteral("Применить"), this);
    bUpdate->setObjectName(QStringLiteral("bUpdate"));
    bUpdate->setGeometry(285, 108, 138, 25);

    auto* heading = new QLabel(QStringLiteral(" Настройки"), this);
    heading->setObjectName(QStringLiteral("grpnSettings"));
    heading->setGeometry(0, 140, 431, 20);
    heading->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                       "stop:0 #1c3c78, stop:1 #a6c0e8); }"));

    Caption(this, QStringLiteral("Сервер:"), {8, 168, 130, 21});
    cbServer = new QComboBox(this);
    cbServer->setObjectName(QStringLiteral("cbServer"));
    cbServer->setEditable(true);
    cbServer->setInsertPolicy(QComboBox::NoInsert);
    cbServer->addItems(SntpServers());
    cbServer->setGeometry(140, 168, 283, 21);
    Caption(this, QStringLiteral("Синхронизировать каждые:"), {8, 198, 130, 21});
    cbEvery = new QComboBox(this);
    cbEvery->setObjectName(QStringLiteral("cbEvery"));
    cbEvery->addItems(SyncIntervalNames());
    cbEvery->setGeometry(140, 198, 145, 21);

    connect(bGet, &QPushButton::clicked, this, &SyncPage::bGetClick);
    connect(bUpdate, &QPushButton::clicked, this, &SyncPage::bUpdateClick);
}

void SyncPage::LoadSync(int server, int every, double nextSync, double lastSync)
{
    const auto select = [](QComboBox* box, int index) {
        box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
    };
    select(cbServer, server);
    select(cbEvery, every);
    m_schedule = SyncSchedule(m_schedule.SettingsPath(), nextSync);
    lbLastSync->setText(LastSyncText(lastSync));
}

int SyncPage::ServerIndex() const
{
    return cbServer->currentIndex();
}

int SyncPage::EveryIndex() const
{
    return cbEvery->currentIndex();
}

void SyncPage::ShowSyncTab()
{
    lbServerTime->clear();
    lbDiff->clear();
    m_lastServerTime = 0;
    lbLocalTime->setText(DateTimeText(m_clock.Now()));
    TimerAtom.start();
}

void SyncPage::SetBusy(bool busy)
{
    bGet->setEnabled(!busy);
    bUpdate->setEnabled(!busy);
}

void SyncPage::bGetClick()
{
    Guarded([&] {
        if (m_sync.IsBusy())
            return;
        lbServerTime->setText(QStringLiteral("Сервер ") + cbServer->currentText());
        lbDiff->clear();
        SetBusy(true);
        m_sync.Query(cbServer->currentText(),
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
        lbServerTime->clear();
        lbDiff->setText(kFailed);
        return;
    }
    m_lastServerTime = outcome.serverTime;
    lbLocalTime->setText(DateTimeText(m_clock.Now()));
    lbServerTime->setText(DateTimeText(m_lastServerTime));
    m_clockDifference = m_clock.Now() - m_lastServerTime;
    lbDiff->setText(DifferenceText(m_clockDifference));
}

void SyncPage::bUpdateClick()
{
    Guarded([&] { Apply(true); });
}

void SyncPage::Apply(bool mayAsk)
{
    if (m_sync.IsBusy())
        return;
    lbServerTime->setText(QStringLiteral("Сервер ") + cbServer->currentText());
    lbDiff->clear();
    SetBusy(true);
    m_sync.Apply(cbServer->currentText(), mayAsk,
                 [self = QPointer<SyncPage>(this)](TimeSync::ApplyOutcome outcome) {
                     if (!self)
                         return;
                     self->SetBusy(false);
                     Guarded([&] { self->Applied(outcome); });
                 });
}

void SyncPage::Applied(TimeSync::ApplyOutcome outcome)
{
    lbServerTime->clear();
    switch (outcome) {
    case TimeSync::ApplyOutcome::Synchronised:
        lbDiff->setText(QStringLiteral("Время синхронизировано"));
        m_lastServerTime = 0;
        lbLastSync->setText(m_schedule.RecordLastSync(m_clock.Now()));
        break;
    case TimeSync::ApplyOutcome::SystemSynchronises:
        lbDiff->setText(QStringLiteral("Время синхронизируется системой"));
        break;
    case TimeSync::ApplyOutcome::Failed:
        lbDiff->setText(kFailed);
        break;
    }
}

void SyncPage::TimerAtomTimer()
{
    Guarded([&] {
        const double now = m_clock.Now();
        lbLocalTime->setText(DateTimeText(now));
        if (m_lastServerTime != 0)
            lbServerTime->setText(DateTimeText(now - m_clockDifference));
    });
}

void SyncPage::TimerSyncTimer()
{
    Guarded([&] {
        // A query or setting under way: this check waits for the next one.
        if (m_sync.IsBusy())
            return;
        if (m_schedule.TimerSyncTimer(cbEvery->currentIndex(), m_clock.Now()))
            Apply(false);
    });
}

} // namespace quarvel
