// SPDX-License-Identifier: GPL-3.0-or-later
// The notification window of a fired alarm, NotificationWindow.
#include "alarmwin/NotificationWindow.h"

#include "ui_NotificationWindow.h"

#include "alarmwin/AlarmSound.h"
#include "art/ArtResources.h"
#include "base/ErrorReport.h"
#include "base/ValueText.h"
#include "platform/Dialogs.h"
#include "platform/WindowName.h"
#include "widgets/Bgr.h"
#include "widgets/ColumnMenu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <QTextLayout>
#include <QtMath>
#include <QWindow>

namespace quarvel {
namespace {

constexpr quint32 kDark = 0x986416;
constexpr quint32 kLight = 0xEDE2B1;
constexpr quint32 kBack = 0xD2A551;
constexpr quint32 kRemindText = 0x6C501C;
constexpr int kPointSize = 8;

const QString kWindowName = QStringLiteral("frmOnAlarm");
constexpr QSize kWindowSize{363, 251};
const QString kRemindPrefix = QStringLiteral("Напомнить снова через ");
const QString kNoSnooze = QStringLiteral("---");

struct SnoozeItem
{
    const char* name;
    const char* caption;
    int minutes;
};

// The snooze choices; "1 час" opens the second column.
constexpr SnoozeItem kSnoozeItems[] = {
    {"pmi1m", "1 мин.", 1},      {"pmi2m", "2 мин.", 2},      {"pmi3m", "3 мин.", 3},
    {"pmi4m", "4 мин.", 4},      {"pmi5m", "5 мин.", 5},      {"pmi10m", "10 мин.", 10},
    {"pmi15m", "15 мин.", 15},   {"pmi20m", "20 мин.", 20},   {"pmi30m", "30 мин.", 30},
    {"pmi40m", "40 мин.", 40},   {"pmi50m", "50 мин.", 50},   {"pmi1h", "1 час", 60},
    {"pmi2h", "2 часа", 120},    {"pmi3h", "3 часа", 180},    {"pmi4h", "4 часа", 240},
    {"pmi5h", "5 часов", 300},   {"pmi6h", "6 часов", 360},   {"pmi7h", "7 часов", 420},
    {"pmi8h", "8 часов", 480},   {"pmi9h", "9 часов", 540},   {"pmi10h", "10 часов", 600},
    {"pmi11h", "11 часов", 660}, {"pmi12h", "12 часов", 720},
};
constexpr int kFirstOfSecondColumn = 60;

// The user's long date, a space and the short time.
QString DateText(double dateTime)
{
    const LocaleInfo& locale = CurrentLocale();
    return FormatDateTime(locale.longDateFormat + QLatin1Char(' ') + locale.shortTimeFormat,
                          dateTime);
}

// The memo holds lines; the alarm file and the record separate them with CR LF.
QString MemoText(const QString& crlfText)
{
    QString text = crlfText;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

// Width of the memo's formatting rectangle: inside the frame and the document margin, less
// the scroll bar when it is shown.
int TextWidth(const QPlainTextEdit& memo)
{
    int width = memo.contentsRect().width() - 2 * qCeil(memo.document()->documentMargin());
    if (memo.verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        width -= memo.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &memo);
    return qMax(width, 1);
}

} // namespace

NotificationWindow::NotificationWindow(AlarmEngine& alarms, AlarmSound& sound, Dialogs& dialogs,
                                       const QWidget& editor, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_sound(sound), m_dialogs(dialogs), m_editor(editor), m_alarms(alarms)
{
    // Named and titled from the start, as the built form names and titles it.
    setObjectName(kWindowName);
    setWindowTitle(kWindowName);
    setFixedSize(kWindowSize);
}

NotificationWindow::~NotificationWindow() = default;

void NotificationWindow::BuildControls()
{
    if (ui)
        return;
    ui = std::make_unique<Ui::NotificationWindow>();
    ui->setupUi(this);
    ApplyLook();
    BuildSnoozeMenu();

    connect(ui->bOK, &QPushButton::clicked, this, [this] { Guarded([this] { Acknowledge(); }); });
    connect(ui->bRemind, &QAbstractButton::clicked, this,
            [this] { Guarded([this] { ShowSnoozeMenu(); }); });
    ui->bRemind->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->bRemind, &QWidget::customContextMenuRequested, this,
            [this] { Guarded([this] { ShowSnoozeMenu(); }); });
    for (QObject* watched :
         {static_cast<QObject*>(ui->grpnMessage), static_cast<QObject*>(ui->Shape3),
          static_cast<QObject*>(ui->Image2), static_cast<QObject*>(ui->imgEdit)})
        watched->installEventFilter(this);
}

void NotificationWindow::setVisible(bool visible)
{
    if (visible)
        BuildControls();
    QWidget::setVisible(visible);
}

ColumnMenu& NotificationWindow::pmReminder()
{
    BuildControls();
    return *m_pmReminder;
}

void NotificationWindow::ApplyLook()
{
    QFont base = QApplication::font();
    base.setPointSize(kPointSize);
    setFont(base);

    QFont bold = base;
    bold.setBold(true);
    ui->grpnMessage->setFont(bold);
    ui->grpnMessage->SetColors(Bgr(kDark), Bgr(kLight));
    QPalette white = ui->grpnMessage->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    ui->grpnMessage->setPalette(white);
    ui->pnGradDown->SetColors(Bgr(kDark), Bgr(kLight));

    ui->Shape1->SetBrushColor(Bgr(kDark));
    ui->Shape2->SetBrushColor(Bgr(kLight));
    ui->Shape3->SetBrushColor(Bgr(kBack));
    ui->shpMessage->SetKind(Shape::Kind::RoundRect);
    ui->shpMessage->SetBrushColor(Qt::white);
    ui->shpMessage->SetPenColor(Bgr(kDark));

    ui->imgEdit->setPixmap(QPixmap(QStringLiteral(":/art/window/edit.png")));
    ui->Image2->setPixmap(QPixmap(QStringLiteral(":/art/window/close.png")));
    ui->imgEdit->setCursor(Qt::PointingHandCursor);
    ui->Image2->setCursor(Qt::PointingHandCursor);

    // Flat on the window's background; lighter under the mouse, dark when pressed.
    using S = XiButton::State;
    ui->bRemind->SetColors(S::Normal, {Bgr(kBack), Bgr(kBack), Bgr(kRemindText)});
    ui->bRemind->SetColors(S::Hover, {Bgr(kLight), Bgr(kDark), Bgr(kRemindText)});
    ui->bRemind->SetColors(S::Pressed, {Bgr(kDark), Bgr(kRemindText), Qt::white});
    ui->bRemind->SetColors(S::Disabled, {Bgr(kBack), Bgr(kBack), Bgr(kStripColor)});
    ui->bRemind->SetGlyph(QPixmap(QStringLiteral(":/art/window/remind_dropdown.png")));

    QPalette memo = ui->mmMessage->palette();
    memo.setColor(QPalette::Base, Qt::white);
    memo.setColor(QPalette::Text, Qt::black);
    ui->mmMessage->setPalette(memo);
    ShowIcon(-1);
}

void NotificationWindow::BuildSnoozeMenu()
{
    m_pmReminder = new ColumnMenu(this);
    m_pmReminder->setObjectName(QStringLiteral("pmReminder"));
    pmiNONE = new QAction(QStringLiteral("none"), m_pmReminder);
    pmiNONE->setObjectName(QStringLiteral("pmiNONE"));
    connect(pmiNONE, &QAction::triggered, this, [this] { Guarded([this] { ChooseNoSnooze(); }); });
    m_pmReminder->AddItem(pmiNONE);
    for (const SnoozeItem& item : kSnoozeItems) {
        auto* action = new QAction(QString::fromUtf8(item.caption), m_pmReminder);
        action->setObjectName(QString::fromLatin1(item.name));
        action->setData(item.minutes);
        connect(action, &QAction::triggered, this,
                [this, action] { Guarded([this, action] { ChooseSnooze(action); }); });
        if (item.minutes == kFirstOfSecondColumn)
            m_pmReminder->BreakColumn();
        m_pmReminder->AddItem(action);
    }
    m_pmReminder->SetDefaultItem(pmiNONE);
}

void NotificationWindow::ShowIcon(int number)
{
    BuildControls();
    const qreal ratio = devicePixelRatioF();
    QPixmap picture(QSize(kIconSize, kIconSize) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::white);
    if (number >= 0 && number < alarmIconCount) {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRect(0, 0, kIconSize, kIconSize), QPixmap(alarmIconResource(number)));
    }
    ui->imgIco->setPixmap(picture);
}

void NotificationWindow::ShowAlarm(const AlarmRecord& rec)
{
    BuildControls();
    QString message = rec.Message;
    if (rec.Missed)
        message = QStringLiteral("Пропущенный будильник!\r\n") + message;
    // The moment it rang for: a postponed alarm's DateTime is already its next occurrence.
    const QString dateText = DateText(rec.FiredFor != 0 ? rec.FiredFor : rec.DateTime);
    ui->grpnMessage->SetCaption(QStringLiteral("Будильник ") + dateText);
    ShowIcon(rec.Icon);
    if (isVisible()) {
        m_tag = 0;
        const QString appended = QStringLiteral("\r\n\r\n") + QString(kHyphens, QLatin1Char('-')) +
                                 QStringLiteral("\r\n") + dateText + QStringLiteral("\r\n") +
                                 message;
        ui->mmMessage->setPlainText(ui->mmMessage->toPlainText() + QLatin1Char('\n') +
                                    MemoText(appended));
    } else {
        m_tag = rec.id;
        ui->mmMessage->setPlainText(MemoText(DecodeMessage(message)));
    }
    PresentAtFront();
    UpdateScrollBar();
}

void NotificationWindow::ShowTest(const AlarmRecord& rec)
{
    BuildControls();
    ShowIcon(rec.Icon);
    ui->grpnMessage->SetCaption(QStringLiteral("Сообщение будильника"));
    ui->mmMessage->setPlainText(MemoText(DecodeMessage(rec.Message)));
    m_tag = 0;
    ui->bRemind->setVisible(false);
    PresentAtFront();
    UpdateScrollBar();
}

void NotificationWindow::Postponed()
{
    BuildControls();
    ui->bOK->setText(QStringLiteral("Отложить"));
}

// Shown centred on the screen that holds the pointer, or brought to the front when open.
void NotificationWindow::PresentAtFront()
{
    if (!isVisible()) {
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (screen == nullptr)
            screen = QGuiApplication::primaryScreen();
        if (screen != nullptr)
            move(screen->geometry().center() - rect().center());
        show();
    }
    raise();
    activateWindow();
}

int NotificationWindow::LineCount(const QPlainTextEdit& memo)
{
    const int width = TextWidth(memo);
    int lines = 0;
    for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), memo.font());
        QTextOption option = memo.document()->defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++lines;
        }
        layout.endLayout();
    }
    return lines;
}

int NotificationWindow::VisibleLineCount(const QPlainTextEdit& memo)
{
    const int height = memo.contentsRect().height() - 2 * qCeil(memo.document()->documentMargin());
    return qMax(height, 0) / QFontMetrics(memo.font()).lineSpacing();
}

void NotificationWindow::UpdateScrollBar()
{
    BuildControls();
    const bool tooLong = LineCount(*ui->mmMessage) > VisibleLineCount(*ui->mmMessage);
    ui->mmMessage->setVerticalScrollBarPolicy(tooLong ? Qt::ScrollBarAlwaysOn
                                                      : Qt::ScrollBarAlwaysOff);
}

void NotificationWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        PrepareForShowing();
}

void NotificationWindow::PrepareForShowing()
{
    // The toolkit adds the program's name to titles; tools find this window by its own.
    SetExactWindowName(*this, kWindowName);
    ui->bRemind->setText(kRemindPrefix + kNoSnooze);
    ui->bOK->setText(QStringLiteral("OK"));
    ui->bOK->setFocus(Qt::ActiveWindowFocusReason);
}

void NotificationWindow::closeEvent(QCloseEvent* event)
{
    ResetAfterClosing();
    event->accept();
}

void NotificationWindow::ResetAfterClosing()
{
    if (ui) // a window never built was never shown
        ui->bRemind->setVisible(true);
}

// Enter means OK wherever the focus is, as the default button of a dialog does.
void NotificationWindow::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && ui->bOK->isEnabled()) {
        ui->bOK->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool NotificationWindow::eventFilter(QObject* watched, QEvent* event)
{
    const bool image = watched == ui->Image2 || watched == ui->imgEdit;
    if (image && event->type() == QEvent::MouseButtonRelease) {
        auto* release = static_cast<QMouseEvent*>(event);
        if (release->button() == Qt::LeftButton &&
            static_cast<QWidget*>(watched)->rect().contains(release->position().toPoint())) {
            if (watched == ui->Image2)
                Guarded([this] { CloseNotification(); });
            else
                Guarded([this] { EditFiredAlarm(); });
        }
        return true;
    }
    if (image)
        return false;
    // The caption panel and the background move the window.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        StartDrag(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseMove:
        if (m_grab)
            move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - *m_grab);
        return m_grab.has_value();
    case QEvent::MouseButtonRelease:
        m_grab.reset();
        return false;
    default:
        return false;
    }
}

// The window manager moves the window as it would by a title bar; without one that can, the
// window follows the mouse itself.
void NotificationWindow::StartDrag(QMouseEvent* press)
{
    m_grab.reset();
    if (windowHandle() != nullptr && windowHandle()->startSystemMove())
        return;
    m_grab = press->globalPosition().toPoint() - pos();
}

void NotificationWindow::StopSound()
{
    m_sound.PlayAlarmSound(AlarmRecord{}, true);
    m_sound.RestoreVolume();
}

void NotificationWindow::Acknowledge()
{
    StopSound();
    if (m_tag != 0) {
        const AlarmRecord rec = m_alarms.ReadAlarm(m_tag);
        if (rec.RDateTime == 0 && rec.AutoDelete && rec.Type == QLatin1String("Once"))
            m_alarms.DeleteAlarm(m_tag);
    }
    close();
}

void NotificationWindow::CloseNotification()
{
    StopSound();
    close();
}

void NotificationWindow::EditFiredAlarm()
{
    if (m_tag == 0)
        return;
    if (m_editor.isVisible()) {
        m_dialogs.Message(this, QStringLiteral("Информация"),
                          QStringLiteral("Пожалуйста, закройте окно установки будильника."),
                          Dialogs::Icon::Information, Dialogs::Buttons::Ok);
        return;
    }
    const int id = m_tag;
    StopSound();
    close();
    emit EditRequested(id);
}

void NotificationWindow::ShowSnoozeMenu()
{
    m_pmReminder->popup(QCursor::pos());
}

void NotificationWindow::ChooseNoSnooze()
{
    ui->bRemind->setText(kRemindPrefix + kNoSnooze);
    ui->bOK->setText(QStringLiteral("OK"));
    m_alarms.PostponeAlarm(m_tag, 0, true);
}

void NotificationWindow::Snooze(int minutes)
{
    BuildControls();
    for (QAction* item : m_pmReminder->findChildren<QAction*>(Qt::FindDirectChildrenOnly)) {
        if (item != pmiNONE && item->objectName().startsWith(QLatin1String("pmi")) &&
            item->data().toInt() == minutes) {
            ChooseSnooze(item);
            return;
        }
    }
    ui->bRemind->setText(kRemindPrefix + QStringLiteral("%1 мин.").arg(minutes));
    m_alarms.PostponeAlarm(m_tag, minutes, false);
}

void NotificationWindow::ChooseSnooze(QAction* item)
{
    ui->bRemind->setText(kRemindPrefix + item->text());
    m_alarms.PostponeAlarm(m_tag, item->data().toInt(), false);
}

} // namespace quarvel
