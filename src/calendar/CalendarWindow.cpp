// SPDX-License-Identifier: GPL-3.0-or-later
// The skinned calendar window, CalendarWindow.
#include "calendar/CalendarWindow.h"

#include "calendar/CalendarAccessible.h"
#include "widgets/PaintedAccessible.h"

#include "base/DateTime.h"
#include "base/ErrorReport.h"
#include "base/LocaleInfo.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWindow>

#include <utility>

namespace quarvel {

// An invisible area of the picture that only takes the mouse.
class SkinButtonArea final : public QWidget
{
    Q_OBJECT
public:
    // Nothing is painted behind the area, so the skin picture shows through. It never takes focus,
    // so keys keep reaching the calendar window.
    SkinButtonArea(const char* name, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QLatin1String(name));
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

signals:
    // Any button let go over the area after pressing it there.
    void MouseUp();
    // The left button pressed and let go inside the area.
    void Clicked();

protected:
    // Accepting the press keeps it from going on to CalendarWindow::mousePressEvent, which would
    // start a window move. It also makes this area the one that receives the release.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        Guarded([&] {
            // MouseUp fires for every button, even when the pointer left the area before the
            // release. The month buttons are wired to it, so a right-button release over them also
            // turns the month.
            emit MouseUp();
            // Clicked needs the left button and a release point still inside the area; only the
            // close button listens to it.
            if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
                emit Clicked();
        });
    }
};

namespace {

// Index i of both tables is transparency index i, the same index used by m_transparency and
// CalendarOpacity.
const char* const kTransparencyNames[] = {"imn0", "imn20", "imn40", "imn60", "imn80"};
const char* const kTransparencyCaptions[] = {"0%", "20%", "40%", "60%", "80%"};

// Menu texts are shown as they are: an "&" is no accelerator mark.
QString MenuText(const QString& text)
{
    QString escaped = text;
    // Example: a skin folder named "A&B" becomes the menu text "A&&B", which the menu shows as
    // A&B.
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

QPoint CalendarPositionOnScreen(QPoint stored, QSize screen)
{
    QPoint p = stored;
    // Example on a 1920 by 1080 screen: a stored left of 1901 becomes 200, while 1900 stays.
    if (p.x() > screen.width() - 20)
        p.setX(200);
    if (p.y() > screen.height() - 20)
        p.setY(200);
    return p;
}

int CalendarOpacity(int transparency)
{
    static const int opacity[] = {255, 204, 153, 102, 51};
    // The index is clamped first, so -3 gives 255 and 9 gives 51.
    return opacity[qBound(0, transparency, 4)];
}

CalendarWindow::CalendarWindow(const Screen& screen, Dialogs& dialogs, const Clock& clock,
                               QString calendarsFolder, QWidget* parent)
    : LayeredWindow(screen, parent), m_clock(clock), m_dialogs(dialogs),
      m_calendarsFolder(std::move(calendarsFolder)), m_mainWindowVisible([] { return false; })
{
    InstallCalendarAccessible();
    setObjectName(QStringLiteral("frmCalendar2"));
    setWindowTitle(QStringLiteral("Calendar"));
    setFocusPolicy(Qt::StrongFocus);
    // The four areas are children of the window. They get their places from the skin only when
    // PlaceButtons runs during RenderCalendar.
    m_imgLeft = new SkinButtonArea("imgLeft", this);
    m_imgToday = new SkinButtonArea("imgToday", this);
    m_imgRight = new SkinButtonArea("imgRight", this);
    m_imgClose = new SkinButtonArea("imgClose", this);
    // Month navigation follows MouseUp, while closing follows Clicked; see SkinButtonArea for the
    // difference.
    connect(m_imgLeft, &SkinButtonArea::MouseUp, this, &CalendarWindow::ShowPreviousMonth);
    connect(m_imgToday, &SkinButtonArea::MouseUp, this, &CalendarWindow::ShowThisMonth);
    connect(m_imgRight, &SkinButtonArea::MouseUp, this, &CalendarWindow::ShowNextMonth);
    connect(m_imgClose, &SkinButtonArea::Clicked, this, &CalendarWindow::CloseByButton);
    // BuildMenu must come before ApplyWindowState below, because that reads m_onTop.
    BuildMenu();
    // This is the same place as the default position in CalendarSettings.
    move(200, 200);
    // Created with the current month, kept from then on by navigation alone.
    const DateParts today = DecodeDate(m_clock.Now());
    m_year = today.year;
    m_month = today.month;
    // m_onTop starts checked, so this gives the window the stays-on-top flag before it is first
    // shown.
    ApplyWindowState();
}

CalendarWindow::~CalendarWindow() = default;

void CalendarWindow::SetMainWindowVisible(std::function<bool()> query)
{
    // Until this is called the query answers false, so a shown calendar passes false to
    // SetTaskbarEntry.
    m_mainWindowVisible = std::move(query);
}

QAction* CalendarWindow::AddRadio(QMenu* menu, const char* name, const QString& caption,
                                  QActionGroup* group)
{
    // The action group makes its actions exclusive, so checking one unchecks the rest of its
    // group.
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    action->setCheckable(true);
    group->addAction(action);
    return action;
}

void CalendarWindow::BuildMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("pmCalendar"));
    QAction* today = m_menu->addAction(QStringLiteral("Goto Today"));
    today->setObjectName(QStringLiteral("mniToday"));
    connect(today, &QAction::triggered, this, &CalendarWindow::ShowToday);
    m_menu->addSeparator();

    m_skins = m_menu->addMenu(QStringLiteral("Skins"));
    m_skins->menuAction()->setObjectName(QStringLiteral("imnSkins"));
    // Any action of the Skins submenu reaches ChooseSkin with itself as the argument, so skin
    // items need no connection of their own.
    connect(m_skins, &QMenu::triggered, this, &CalendarWindow::ChooseSkin);

    QMenu* transparent = m_menu->addMenu(QStringLiteral("Transparent"));
    auto* transparency = new QActionGroup(this);
    for (int i = 0; i < 5; ++i) {
        m_transparency[static_cast<size_t>(i)] =
            AddRadio(transparent, kTransparencyNames[i], QLatin1String(kTransparencyCaptions[i]),
                     transparency);
        // All five actions go to one slot; ChangeTransparency learns the choice from
        // CheckedTransparency during the redraw.
        connect(m_transparency[static_cast<size_t>(i)], &QAction::triggered, this,
                &CalendarWindow::ChangeTransparency);
    }
    // These first checks match the CalendarSettings defaults: transparency 0, weeks starting on
    // Sunday, and always on top.
    m_transparency[0]->setChecked(true);
    m_menu->addSeparator();

    auto* weekStart = new QActionGroup(this);
    m_sunday = AddRadio(m_menu, "imnSunday", QStringLiteral("Start of week Sunday"), weekStart);
    m_monday = AddRadio(m_menu, "imnMonday", QStringLiteral("Start of week Monday"), weekStart);
    m_sunday->setChecked(true);
    connect(m_sunday, &QAction::triggered, this, &CalendarWindow::StartWeeksOnSunday);
    connect(m_monday, &QAction::triggered, this, &CalendarWindow::StartWeeksOnMonday);
    m_menu->addSeparator();

    m_onTop = m_menu->addAction(QStringLiteral("Always on top"));
    m_onTop->setObjectName(QStringLiteral("mniCalOnTop"));
    m_onTop->setCheckable(true);
    m_onTop->setChecked(true);
    connect(m_onTop, &QAction::triggered, this, &CalendarWindow::ToggleOnTop);
    m_menu->addSeparator();

    QAction* close = m_menu->addAction(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("imnClose"));
    connect(close, &QAction::triggered, this, &CalendarWindow::CloseByMenu);
}

void CalendarWindow::ApplySettings(const CalendarSettings& settings)
{
    // This is set before ApplyWindowState, which builds the window flags from this check.
    m_onTop->setChecked(settings.onTop);
    move(settings.position);
    m_skin = settings.skin;
    // An index outside 0 to 4 leaves the current check as it is.
    if (settings.transparency >= 0 && settings.transparency <= 4)
        m_transparency[static_cast<size_t>(settings.transparency)]->setChecked(true);
    m_mondayFirst = settings.mondayFirst;
    m_monday->setChecked(m_mondayFirst);
    m_sunday->setChecked(!m_mondayFirst);
    ApplyWindowState();
    // A hidden window is not drawn now; ShowCalendar renders it when it is next shown.
    if (isVisible())
        Redraw();
}

CalendarSettings CalendarWindow::CurrentSettings() const
{
    CalendarSettings s;
    s.skin = m_skin;
    s.transparency = CheckedTransparency();
    s.onTop = m_onTop->isChecked();
    s.mondayFirst = m_mondayFirst;
    s.position = pos();
    return s;
}

int CalendarWindow::CheckedTransparency() const
{
    // Returns 0 when nothing is checked, the same as choosing the first entry.
    for (int i = 0; i < 5; ++i)
        if (m_transparency[static_cast<size_t>(i)]->isChecked())
            return i;
    return 0;
}

void CalendarWindow::ShowCalendar()
{
    Guarded([&] {
        // Only a hidden window is rendered here. A window already shown keeps its picture and is
        // only brought forward.
        if (!isVisible())
            RenderCalendar(m_skin);
        show();
        // A stays-on-top window is already above the others, so only the other case is raised.
        if (!m_onTop->isChecked())
            raise();
        // Opened on request, it takes the keyboard: Escape and the page keys work at once.
        activateWindow();
    });
}

// Keeps the window above the others when asked to. Changing the flags of a shown window hides
// it, so it is shown again. Qt would make the X window anew for the new flags only while it maps
// it, after the states against the taskbar went on the old one; made anew here, the new one gets
// them before it is mapped.
void CalendarWindow::ApplyWindowState()
{
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    if (m_onTop->isChecked())
        flags |= Qt::WindowStaysOnTopHint;
    // Unchanged flags return early, so the hide, destroy and show below run only when the flags
    // really change.
    if (flags == windowFlags())
        return;
    const bool wasVisible = isVisible();
    // The position is read before hiding and set again after setWindowFlags, so the window
    // reappears where it was.
    const QPoint position = pos();
    hide();
    // destroy() is called only when a native window exists.
    if (internalWinId() != 0)
        destroy();
    setWindowFlags(flags);
    move(position);
    if (wasVisible)
        show();
}

void CalendarWindow::showEvent(QShowEvent* event)
{
    // No taskbar entry of its own while the main window is hidden.
    Guarded([&] { SetTaskbarEntry(m_mainWindowVisible()); });
    LayeredWindow::showEvent(event);
}

void CalendarWindow::ScanCalendarSkins(const QString& folder)
{
    // The name is qualified because this member's name hides the free function of the same name.
    for (const QString& name : quarvel::ScanCalendarSkins(folder))
        AddSkinMenuItem(name);
}

void CalendarWindow::AddSkinMenuItem(const QString& name)
{
    // The text escapes '&' while the data keeps the raw name, and CheckSkinMenuItem and ChooseSkin
    // compare against the data.
    QAction* item = m_skins->addAction(MenuText(name));
    item->setData(name);
}

void CalendarWindow::CheckSkinMenuItem(const QString& name)
{
    // Every item whose name matches is made checkable and checked; all other items are left as
    // they are.
    for (QAction* item : m_skins->actions()) {
        if (item->data().toString() == name) {
            item->setCheckable(true);
            item->setChecked(true);
        }
    }
}

void CalendarWindow::ChooseSkin(QAction* item)
{
    Guarded([&] {
        // Skin items belong to no action group, so the other items are unchecked by hand.
        for (QAction* other : m_skins->actions())
            if (other != item)
                other->setChecked(false);
        item->setCheckable(true);
        item->setChecked(true);
        // The old picture is dropped before the new skin is rendered.
        ReleasePictureSet();
        // The skin name changes and SettingsChanged is emitted even when RenderCalendar below
        // stops with a message.
        m_skin = item->data().toString();
        RenderCalendar(m_skin);
        emit SettingsChanged();
    });
}

void CalendarWindow::PlaceButtons(const CalendarStyle& style)
{
    const auto place = [](QWidget* area, const SkinRect& r) {
        // Right and Bottom are used as width and height. A negative value becomes 0, which leaves
        // an empty area that receives no mouse input.
        area->setGeometry(r.Left, r.Top, qMax(0, r.Right), qMax(0, r.Bottom));
    };
    place(m_imgLeft, style.ButBack);
    place(m_imgToday, style.ButCenter);
    place(m_imgRight, style.ButForw);
    place(m_imgClose, style.ButClose);
}

MonthPage CalendarWindow::Page() const
{
    // Today is read afresh on every call, so the today mark follows the date while the shown month
    // stays the same.
    const DateParts today = DecodeDate(m_clock.Now());
    return {m_year, m_month, m_mondayFirst, {today.year, today.month, today.day}};
}

void CalendarWindow::RenderCalendar(const QString& skinName)
{
    const QString path = SkinFolder(m_calendarsFolder, skinName) + QStringLiteral("calendar.png");
    // A missing picture shows a message and leaves the window's picture, size and button areas as
    // they were.
    if (!QFileInfo(path).isFile()) {
        m_dialogs.Message(this, QStringLiteral("Error"),
                          QStringLiteral("File: ") + path + QStringLiteral(" Not found"),
                          Dialogs::Icon::Information, Dialogs::Buttons::Ok);
        return;
    }
    QString error;
    // DecodeSkinPicture fills error whenever it returns a null image.
    const QImage skin = DecodeSkinPicture(path, error);
    if (skin.isNull()) {
        m_dialogs.Message(this, QStringLiteral("Error"),
                          QStringLiteral("File: ") + path + QLatin1Char(' ') + error,
                          Dialogs::Icon::Information, Dialogs::Buttons::Ok);
        return;
    }
    MakeLayered();
    // The style is read only after the picture has decoded. It places the button areas before the
    // month is drawn.
    const CalendarStyle style = ReadCalendarStyle(m_calendarsFolder, skinName);
    PlaceButtons(style);
    m_picture = ComposeCalendar(skin, Page(), style, CurrentLocale());
    // The window is held at the picture's size, so the window is exactly the skin.
    setFixedSize(skin.size());
    // Opacity comes from the checked transparency, so entry 2 gives 153.
    if (!UpdateLayered(m_picture, pos(), skin.size(), CalendarOpacity(CheckedTransparency())))
        m_dialogs.Message(this, QStringLiteral("Error"), QStringLiteral("No!!!!!"),
                          Dialogs::Icon::Error, Dialogs::Buttons::Ok);
}

void CalendarWindow::ReleasePictureSet()
{
    m_picture = QImage();
}

void CalendarWindow::Redraw()
{
    ReleasePictureSet();
    RenderCalendar(m_skin);
    // Screen readers are told the name changed, since the window's name is the shown month.
    AnnounceNameChange(this);
}

void CalendarWindow::ChangeMonth(int delta)
{
    // The month wraps one step, and every caller passes -1 or +1. For example, January minus one
    // gives December of the previous year.
    m_month += delta;
    if (m_month < 1) {
        m_month = 12;
        --m_year;
    } else if (m_month > 12) {
        m_month = 1;
        ++m_year;
    }
    Redraw();
}

void CalendarWindow::GotoToday()
{
    const DateParts today = DecodeDate(m_clock.Now());
    m_year = today.year;
    m_month = today.month;
    Redraw();
}

void CalendarWindow::CloseCalendar()
{
    // The picture is dropped too; because the window is then hidden, ShowCalendar renders it
    // afresh.
    hide();
    ReleasePictureSet();
}

void CalendarWindow::ShowPreviousMonth()
{
    Guarded([&] { ChangeMonth(-1); });
}

void CalendarWindow::ShowThisMonth()
{
    Guarded([&] { GotoToday(); });
}

void CalendarWindow::ShowNextMonth()
{
    Guarded([&] { ChangeMonth(+1); });
}

void CalendarWindow::CloseByButton()
{
    Guarded([&] { CloseCalendar(); });
}

void CalendarWindow::ShowToday()
{
    Guarded([&] { GotoToday(); });
}

void CalendarWindow::StartWeeksOnSunday()
{
    Guarded([&] {
        // Weeks' start is not sent through SettingsChanged; CurrentSettings reports it when asked.
        m_mondayFirst = false;
        Redraw();
    });
}

void CalendarWindow::StartWeeksOnMonday()
{
    Guarded([&] {
        m_mondayFirst = true;
        Redraw();
    });
}

void CalendarWindow::ChangeTransparency()
{
    Guarded([&] {
        // The redraw applies the newly checked opacity, which it reads through
        // CheckedTransparency.
        Redraw();
        emit SettingsChanged();
    });
}

void CalendarWindow::ToggleOnTop()
{
    // By the time triggered arrives the action has already toggled its check, and ApplyWindowState
    // reads that check.
    Guarded([&] { ApplyWindowState(); });
}

void CalendarWindow::CloseByMenu()
{
    Guarded([&] { CloseCalendar(); });
}

void CalendarWindow::mousePressEvent(QMouseEvent* event)
{
    // The right button opens the context menu; the others move the window like a caption bar.
    if (event->button() == Qt::RightButton || !windowHandle())
        return;
    // startSystemMove hands the drag to the window system. A press before a native window exists
    // returns above and does nothing.
    Guarded([&] { windowHandle()->startSystemMove(); });
}

// Escape closes the calendar as its close button does; Page Up and Page Down turn the months
// and Home comes back to today's, for those who do not use the arrows' release.
void CalendarWindow::keyPressEvent(QKeyEvent* event)
{
    Guarded([&] {
        switch (event->key()) {
        case Qt::Key_Escape:
            CloseCalendar();
            break;
        case Qt::Key_PageUp:
            ChangeMonth(-1);
            break;
        case Qt::Key_PageDown:
            ChangeMonth(+1);
            break;
        case Qt::Key_Home:
            GotoToday();
            break;
        default:
            // Ignored keys go on to the parent widget.
            event->ignore();
            break;
        }
    });
}

void CalendarWindow::keyReleaseEvent(QKeyEvent* event)
{
    Guarded([&] {
        // Left and Right act on release rather than on press; all other releases do nothing.
        if (event->key() == Qt::Key_Left)
            ChangeMonth(-1);
        else if (event->key() == Qt::Key_Right)
            ChangeMonth(+1);
    });
}

void CalendarWindow::contextMenuEvent(QContextMenuEvent* event)
{
    // popup does not block, so the menu's actions run later through their slots.
    Guarded([&] { m_menu->popup(event->globalPos()); });
}

} // namespace quarvel

#include "CalendarWindow.moc"
