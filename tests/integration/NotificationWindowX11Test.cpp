// SPDX-License-Identifier: GPL-3.0-or-later
// The notification window on a real X server: it comes up without taking the keyboard from the
// window the user types in, and other X clients see its caption as the title and the form's
// name as its class instance.
#include "alarmwin/AlarmSound.h"
#include "alarmwin/NotificationWindow.h"
#include "base/DateTime.h"

#include "FakeServices.h"
#include "RunEvents.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace quarvel;

namespace {

const double kNow = EncodeDate(2026, 12, 13) + EncodeTime(8, 0, 0);

xcb_connection_t* Connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t Atom(const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        Connection(), xcb_intern_atom(Connection(), 0, static_cast<uint16_t>(qstrlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// A property of `window` as other clients read it from the server.
QByteArray Property(WId window, xcb_atom_t property, xcb_atom_t type)
{
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(Connection(),
                               xcb_get_property(Connection(), 0, static_cast<xcb_window_t>(window),
                                                property, type, 0, 4096),
                               nullptr);
    if (reply == nullptr)
        return {};
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

// The window that has the X input focus.
xcb_window_t InputFocus()
{
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(Connection(), xcb_get_input_focus(Connection()), nullptr);
    const xcb_window_t focus =
        reply != nullptr ? reply->focus : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    std::free(reply);
    return focus;
}

class NotificationWindowX11Test : public ::testing::Test, protected FakeServices
{
protected:
    NotificationWindowX11Test() : FakeServices(kNow)
    {
        SetCurrentLocale(LocaleInfo::FromQLocale(QLocale(QLocale::Russian, QLocale::Russia)));
        Wire();
    }
    void TearDown() override { CloseWindows(); }

    int Fire()
    {
        AlarmRecord rec;
        rec.Type = QStringLiteral("Once");
        rec.DateTime = clock.Now() - 2 * kSecond;
        rec.Message = QStringLiteral("Чай");
        rec.MessageEn = true;
        rec.AutoDelete = true;
        rec.Enabled = true;
        rec.SoundEn = true;
        rec.SoundLoop = true;
        rec.SoundFile = dir.filePath(QStringLiteral("tone.wav"));
        Alarms().AddAlarm(rec);
        const int id = Alarms().Schedule().back().id;
        Alarms().CheckAlarms();
        return id;
    }
};

TEST_F(NotificationWindowX11Test, AlarmComesUpWithoutTakingTheKeyboardFromTheTypist)
{
    QFile tone(dir.filePath(QStringLiteral("tone.wav")));
    ASSERT_TRUE(tone.open(QIODevice::WriteOnly));
    tone.write("RIFF");
    tone.close();

    QLineEdit typing;
    typing.setWindowTitle(QStringLiteral("Редактор"));
    typing.show();
    typing.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&typing));
    ASSERT_TRUE(RunEventsUntil([&] { return InputFocus() == typing.winId(); }));

    const int id = Fire();
    NotificationWindow& window = *frmOnAlarm;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Activation would come through the server's focus events: give them time to arrive.
    RunEventsFor(500);
    EXPECT_EQ(InputFocus(), typing.winId()) << "the X focus stays with the typist";
    EXPECT_EQ(QGuiApplication::focusWindow(), typing.windowHandle());

    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
    EXPECT_TRUE(window.isVisible()) << "Enter in the other window leaves the alarm up";
    EXPECT_TRUE(Sound().SequencerActive());
    EXPECT_TRUE(file.SectionExists(QStringLiteral("Alarm%1").arg(id)));

    // What other clients see: the caption as the title, the form's name as the class instance.
    const QByteArray title = Property(window.winId(), Atom("_NET_WM_NAME"), Atom("UTF8_STRING"));
    EXPECT_EQ(QString::fromUtf8(title), window.Caption());
    EXPECT_TRUE(title.startsWith("Будильник 13 декабря 2026 г.")) << title.constData();
    const QList<QByteArray> wmClass =
        Property(window.winId(), XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
    ASSERT_GE(wmClass.size(), 2);
    EXPECT_EQ(wmClass[0], QByteArray("frmOnAlarm"));
    EXPECT_FALSE(wmClass[1].isEmpty()) << "the class part stays";
}

} // namespace
