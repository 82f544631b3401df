#include "mainwin/main.h"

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

void TfrmClock::AlarmsAlarm(TAlarms&, const TAlRecord& rec)
{
    emit AlarmRaised(rec);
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
