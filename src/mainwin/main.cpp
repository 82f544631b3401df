#include "mainwin/main.h"

#include "alarmwin/AlarmSound.h"
#include "alarmwin/XReboot.h"
#include "alarmwin/onAlarm.h"
#include "base/ErrorReport.h"
#include "base/IniFile.h"
#include "platform/Clock.h"
#include "taskbar/ClockModule.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QVBoxLayout>

namespace quarvel {
namespace {

// The active window of the chime covers the whole default day.
constexpr double kDefaultAfterTime = 0.3750065046;  // 09:00:00.562
constexpr double kDefaultBeforeTime = 0.9166731713; // 22:00:00.562

// The power actions by their stored names; "monitor" only switches the display off.
struct PowerAction
{
    const char* name;
    quint8 code;
    bool powerOff;
};
constexpr PowerAction kPowerActions[] = {
    {"logon", 0, false},   {"restart", 1, false},   {"shutdown", 2, true},
    {"standby", 3, false}, {"hibernate", 4, false},
};

} // namespace

TfrmClock::TfrmClock(IniFile& alarmFile, const Clock& clock, ClockModule& module,
                     QWidget* parent)
    : QWidget(parent), m_alarmFile(alarmFile), m_clock(clock), m_module(module)
{
    setWindowTitle(QStringLiteral("Кварвел"));
    chbEnAlarms = new QCheckBox(QStringLiteral("Активно"), this);
    chbEnAlarms->setObjectName(QStringLiteral("chbEnAlarms"));
    chbEnAlarms->setChecked(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chbEnAlarms);
    connect(&m_module, &ClockModule::MessagePosted, this, [this](unsigned message, long wParam) {
        Guarded([&] { HandleModuleMessage(message, wParam); });
    });
}

TfrmClock::~TfrmClock() = default;

void TfrmClock::FirstInit(const QString& programFolder)
{
    m_paths = ProgramPaths::From(programFolder);
    // The module keeps pointers to these texts until it is closed.
    m_schemeText = QByteArray("Colored").leftJustified(20, '\0');
    m_skinFolderText = m_paths.skins.toUtf8();
    m_skinFolderText.append(QByteArray(20, '\0'));
    m_alarms = std::make_unique<TAlarms>(m_alarmFile, m_clock, this);
    m_alarms->OnAlarm = [this](TAlarms& sender, const TAlRecord& rec) { AlarmsAlarm(sender, rec); };
    m_alarms->SetGlobalSwitch([this] { return chbEnAlarms->isChecked(); });
    if (m_effects) {
        m_effects->window.AttachEngine(*m_alarms);
        m_alarms->OnPostponed = [this] { m_effects->window.Postponed(); };
    }
}

void TfrmClock::SecondInit()
{
    m_module.SetClockTray30(-1, m_skinFolderText, m_schemeText);
    // Where nothing can be written the chime would only fail; that is reported once at start-up.
    if (!QFileInfo::exists(m_alarmFile.Path()) && DataFolderProblem().isEmpty())
        CreateDefaultChimes();
    m_alarms->LoadAlarms();
}

void TfrmClock::StartClockTimer()
{
    connect(&Timer, &QTimer::timeout, this, [this] { Guarded([this] { TimerTimer(); }); });
    Timer.start(1000);
}

void TfrmClock::TimerTimer()
{
    m_module.RepainClock();
}

// The first run gets an hourly chime, when the program has its chime sound.
void TfrmClock::CreateDefaultChimes()
{
    if (!QFileInfo::exists(m_paths.chime))
        return;
    TAlRecord rec;
    rec.Type = QStringLiteral("Hourly");
    rec.Min = 0;
    rec.DateTime = m_clock.Now() - 1;
    rec.Message = QStringLiteral("Chimes");
    rec.MessageEn = false;
    rec.SoundEn = true;
    rec.SoundFile = m_paths.chime;
    rec.Icon = 5;
    rec.Enabled = true;
    rec.SoundPause = 1;
    rec.SoundTimes = 1;
    rec.AfterTime = kDefaultAfterTime;
    rec.BeforeTime = kDefaultBeforeTime;
    rec.ActiveTime = false;
    m_alarms->AddAlarm(m_alarms->NextOccurrence(rec).value_or(rec));
}

void TfrmClock::AlarmsAlarm(TAlarms& sender, const TAlRecord& rec)
{
    const AlarmEffects& effects = m_effects.value();
    // A used one-shot alarm without a message has nothing left to show; one with a message
    // goes when its window is confirmed.
    if (rec.Type == QLatin1String("Once") && rec.AutoDelete && !rec.MessageEn) {
        sender.DeleteAlarm(rec.id);
        sender.LoadAlarms();
    }
    if (rec.MessageEn)
        effects.window.ShowAlarm(rec);
    effects.sound.ForgetSavedVolume();
    if (rec.SoundEn)
        effects.sound.PlayAlarmSound(rec);
    // A late alarm only tells; opening things or switching off now would surprise the user.
    if (rec.Missed)
        return;
    if (rec.OpenfileEn)
        RunDocument(effects.documents, rec.OpenFile, rec.ParamFile, rec.WindowStyle);
    if (rec.ShutdownEn)
        PerformPowerAction(rec.ShutDown);
}

// At once and without asking. The alarm's force flag has no counterpart in the system's
// power requests, so it stays cleared. A name outside the table requests nothing.
void TfrmClock::PerformPowerAction(const QString& name)
{
    XReboot& power = m_effects.value().power;
    power.PowerOffFlag = false;
    power.ForceFlag = false;
    if (name == QLatin1String("monitor")) {
        power.MonitorOff();
        return;
    }
    for (const PowerAction& action : kPowerActions) {
        if (name == QLatin1String(action.name)) {
            power.PowerActionCode = action.code;
            power.PowerOffFlag = action.powerOff;
            power.ExecutePowerAction();
            return;
        }
    }
}

void TfrmClock::HandleModuleMessage(unsigned message, long)
{
    if (message == kMsgExit)
        ExitCommand();
}

void TfrmClock::ExitCommand()
{
    m_module.KillHooks();
    m_exiting = true;
    close();
}

void TfrmClock::closeEvent(QCloseEvent* event)
{
    Guarded([&] {
        if (!m_exiting) {
            event->ignore();
            hide();
            return;
        }
        event->accept();
        QCoreApplication::quit();
    });
}

} // namespace quarvel
