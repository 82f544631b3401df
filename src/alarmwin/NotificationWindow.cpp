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
#include "widgets/PaintedAccessible.h"
#include "widgets/PictureButton.h"
#include "widgets/FitCaptions.h"

#include <QAccessible>
#include <QAbstractButton>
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

// Scripts find the window by this name (its object name and X class instance); its title is
// the caption people read.
const QString kWindowName = QStringLiteral("frmOnAlarm");
const QString kTestCaption = QStringLiteral("Сообщение будильника");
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

bool IsKeyEvent(const QEvent* event)
{
    return event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
           event->type() == QEvent::ShortcutOverride;
}

// A screen reader meets the window as an alert: its caption as the name, the message as the
// description, read when it appears.
QAccessibleInterface* NotificationAccessible(const QString&, QObject* object)
{
    auto* window = qobject_cast<NotificationWindow*>(object);
    if (window == nullptr)
        return nullptr;
    auto* face = new PaintedAccessible(window, QAccessible::AlertMessage);
    face->name = [window] { return window->Caption(); };
    face->description = [window] {
        auto* memo = window->findChild<QPlainTextEdit*>(QStringLiteral("mmMessage"));
        return memo != nullptr ? memo->toPlainText() : QString();
    };
    return face;
}

} // namespace

NotificationWindow::NotificationWindow(AlarmEngine& alarms, AlarmSound& sound, Dialogs& dialogs,
                                       const QWidget& editor, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_sound(sound), m_dialogs(dialogs), m_editor(editor), m_alarms(alarms)
{
    QAccessible::installFactory(NotificationAccessible);
    setObjectName(kWindowName);
    setWindowTitle(kTestCaption);
    setFixedSize(kWindowSize);
    // To the front, but the keyboard stays where the user types.
    setAttribute(Qt::WA_ShowWithoutActivating);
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
    connect(ui->Image2, &PictureButton::Pressed, this,
            [this] { Guarded([this] { CloseNotification(); }); });
    connect(ui->imgEdit, &PictureButton::Pressed, this,
            [this] { Guarded([this] { EditFiredAlarm(); }); });
    // The caption and the background drag the window; the controls' keys wait out the guard.
    for (QWidget* watched :
         {static_cast<QWidget*>(ui->grpnMessage), static_cast<QWidget*>(ui->Shape3),
          static_cast<QWidget*>(ui->bOK), static_cast<QWidget*>(ui->bRemind),
          static_cast<QWidget*>(ui->mmMessage), static_cast<QWidget*>(ui->Image2),
          static_cast<QWidget*>(ui->imgEdit)})
        watched->installEventFilter(this);
    FitCaptions(*this);
    // Drawn for their places at 96 dpi, they fill the places the form now has for them.
    ShowFillingPicture(*ui->imgEdit, QPixmap(QStringLiteral(":/art/window/edit.png")));
    ShowFillingPicture(*ui->Image2, QPixmap(QStringLiteral(":/art/window/close.png")));
    ShowIcon(-1);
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

    ui->imgEdit->setAccessibleDescription(QStringLiteral("Закрыть окно и изменить этот будильник"));
    ui->Image2->setAccessibleDescription(QStringLiteral("Закрыть окно, не меняя будильник"));

    // Flat on the window's background; lighter under the mouse, dark when pressed.
    using S = XiButton::State;
    ui->bRemind->SetColors(S::Normal, {Bgr(kBack), Bgr(kBack), Bgr(kRemindText)});
    ui->bRemind->SetColors(S::Hover, {Bgr(kLight), Bgr(kDark), Bgr(kRemindText)});
    ui->bRemind->SetColors(S::Pressed, {Bgr(kDark), Bgr(kRemindText), Qt::white});
    ui->bRemind->SetColors(S::Disabled, {Bgr(kBack), Bgr(kBack), Bgr(kStripColor)});
    // Drawn for 96 dpi, it grows with the form.
    ui->bRemind->SetGlyph(
        PictureAtFont(*this, QPixmap(QStringLiteral(":/art/window/remind_dropdown.png"))));

    QPalette memo = ui->mmMessage->palette();
    memo.setColor(QPalette::Base, Qt::white);
    memo.setColor(QPalette::Text, Qt::black);
    ui->mmMessage->setPalette(memo);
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
    // The caption "none" is the one people know; a reader says what it does.
    m_pmReminder->ItemButton(pmiNONE)->setAccessibleName(QStringLiteral("Не напоминать снова"));
}

void NotificationWindow::ShowIcon(int number)
{
    BuildControls();
    // As large as the form made the icon's place.
    const QSize place = ui->imgIco->contentsRect().size();
    const qreal ratio = devicePixelRatioF();
    QPixmap picture(place * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::white);
    if (number >= 0 && number < alarmIconCount) {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRect(QPoint(), place), QPixmap(alarmIconResource(number)));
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
    SetCaption(QStringLiteral("Будильник ") + dateText);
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
    SetCaption(kTestCaption);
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
    m_keyGuard.start();
    AnnounceAlarm();
}

void NotificationWindow::SetCaption(const QString& caption)
{
    ui->grpnMessage->SetCaption(caption);
    // The title the taskbar and a reader show; the native name once the window exists.
    if (isVisible())
        SetExactWindowName(*this, caption);
    else
        setWindowTitle(caption);
}

QString NotificationWindow::Caption() const
{
    return ui ? ui->grpnMessage->Caption() : windowTitle();
}

void NotificationWindow::AnnounceAlarm()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent described(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
}

bool NotificationWindow::KeysGuarded() const
{
    return m_keyGuard.isValid() && !m_keyGuard.hasExpired(kKeyGuardMs);
}

bool NotificationWindow::event(QEvent* event)
{
    // A window system that hands over the focus as the window appears restarts the guard:
    // the keys typed then were meant for the window that had it.
    if (event->type() == QEvent::WindowActivate && KeysGuarded())
        m_keyGuard.start();
    if (IsKeyEvent(event) && KeysGuarded()) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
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
    // The toolkit adds the program's name to titles; the title is exactly the caption, and
    // scripts find the window by its class instance.
    SetExactWindowName(*this, Caption());
    SetWindowClassInstance(*this, kWindowName);
    ui->bRemind->setText(kRemindPrefix + kNoSnooze);
    ui->bOK->setText(QStringLiteral("OK"));
    ui->bOK->setFocus(Qt::OtherFocusReason);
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

// Enter means OK wherever the focus is, as the default button of a dialog does; Escape is the
// close picture, which keeps the alarm as it is.
void NotificationWindow::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && ui->bOK->isEnabled()) {
        ui->bOK->click();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Guarded([this] { CloseNotification(); });
        return;
    }
    QWidget::keyPressEvent(event);
}

bool NotificationWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (IsKeyEvent(event)) {
        if (!KeysGuarded())
            return false;
        event->accept();
        return true;
    }
    if (watched != ui->grpnMessage && watched != ui->Shape3)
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
    // Under the pointer when the mouse opened it, else under the button.
    const QPoint pointer = QCursor::pos();
    const bool byMouse = ui->bRemind->rect().contains(ui->bRemind->mapFromGlobal(pointer));
    m_pmReminder->popup(byMouse ? pointer
                                : ui->bRemind->mapToGlobal(ui->bRemind->rect().bottomLeft()));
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
