# SPDX-License-Identifier: GPL-3.0-or-later
# The real program as a screen reader reads it: on an Xvfb and a session bus of the test's own,
# with the accessibility bus that org.a11y.Bus launches and its registry, through pyatspi. Opens
# every window and fails on any showing control that takes the focus and has no name; switches an
# alarm through the accessible action of its cell and reads the file; checks the alarm window is
# an alert that reads its message. Prints a table of the windows: controls and named ones.
#
# Run inside dbus-run-session: accessibility_atspi.py PROGRAM_FOLDER
import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77

try:
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Gio, GLib
    import pyatspi
except (ImportError, ValueError) as error:
    print(f"pyatspi is missing: {error}", file=sys.stderr)
    sys.exit(1)

MESSAGE = "Проверка доступности"
failures = []
table = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text, file=sys.stderr)


def pump(seconds):
    """Runs the GLib loop for `seconds`, so that the bus's events are taken."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        time.sleep(0.02)


def wait_for(what, timeout=15.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            found = what()
        except Exception:  # the tree changes under the walk
            found = None
        if found:
            return found
        pump(0.1)
    return None


def day_number(moment):
    """The file's date and time: days since 30 December 1899, local time."""
    delta = moment - datetime.datetime(1899, 12, 30)
    return f"{delta.days + delta.seconds / 86400:.8f}"


def states(acc):
    return acc.getState()


def showing(acc):
    return states(acc).contains(pyatspi.STATE_SHOWING)


def children(acc):
    try:
        return [acc.getChildAtIndex(i) for i in range(acc.childCount)]
    except Exception:
        return []


def walk(acc, depth=0):
    if acc is None or depth > 30:
        return
    yield acc
    # A table's cells are many and alike; its own name and a few cells stand for it.
    limit = 12 if acc.getRole() == pyatspi.ROLE_TABLE else None
    for child in children(acc)[:limit]:
        if child is not None and showing(child):
            yield from walk(child, depth + 1)


def labelled(acc):
    try:
        return any(r.getRelationType() == pyatspi.RELATION_LABELLED_BY for r in acc.getRelationSet())
    except Exception:
        return False


def named(acc):
    # A list box is named by its label on this desktop: its own name is its value.
    if acc.getRole() == pyatspi.ROLE_COMBO_BOX:
        return labelled(acc)
    return bool(acc.name and acc.name.strip())


def describe(acc):
    return f"{acc.getRoleName()} '{acc.name}'"


def check_window(title, window):
    """Every showing, focusable control and menu item of `window` has a name."""
    items = (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM)
    controls = [a for a in walk(window) if a is not window and (
        states(a).contains(pyatspi.STATE_FOCUSABLE) or a.getRole() in items)]
    unnamed = [a for a in controls if not named(a)]
    table.append((title, len(controls), len(controls) - len(unnamed)))
    # A window drawn by its own code still has to tell what it shows.
    if not controls and not any(a is not window and named(a) for a in walk(window)):
        fail(f"{title}: nothing in it is read ({describe(window)})")
    for acc in unnamed:
        path = []
        up = acc
        while up is not None and up is not window and len(path) < 4:
            path.append(describe(up))
            up = up.parent
        fail(f"{title}: unnamed {' < '.join(path)}")


def find(root, role, name=None):
    for acc in walk(root):
        if acc.getRole() == role and (name is None or acc.name == name):
            return acc
    return None


def act(acc, *names):
    action = acc.queryAction()
    for i in range(action.nActions):
        if action.getName(i).lower() in [n.lower() for n in names]:
            action.doAction(i)
            return True
    fail(f"{describe(acc)} has no action {names}")
    return False


def top_windows(app):
    return [w for w in children(app) if w is not None and showing(w)]


def main():
    folder = os.path.abspath(sys.argv[1])
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("no session bus: run under dbus-run-session", file=sys.stderr)
        return 1
    for tool in ("Xvfb", "xdotool", "/usr/libexec/at-spi-bus-launcher", "/usr/libexec/at-spi2-registryd"):
        if shutil.which(tool) is None and not os.path.exists(tool):
            print(f"{tool} is missing", file=sys.stderr)
            return 1
    root = tempfile.mkdtemp(prefix="quarvel-atspi-")
    processes = []
    try:
        read, write = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=[write], stderr=subprocess.DEVNULL)
        processes.append(xvfb)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):  # written once the server takes connections
            chunk = os.read(read, 64)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip():
            fail("Xvfb did not start")
            return 1
        display = ":" + number.decode().strip()

        # The accessibility bus, as a desktop starts it: through org.a11y.Bus on the session bus.
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                    None, GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE,
                                    10000, None).unpack()[0]
        if not address:
            fail("org.a11y.Bus gave no address")
            return 1
        os.environ["DISPLAY"] = display

        config = os.path.join(root, "config")
        data = os.path.join(config, "Quarvel")
        os.makedirs(data)
        runtime = os.path.join(root, "run")
        os.makedirs(runtime, mode=0o700)
        later = datetime.datetime.now().replace(microsecond=0) + datetime.timedelta(days=2)
        alarms = os.path.join(data, "alarms.ini")
        with open(alarms, "w", encoding="utf-8", newline="") as f:
            f.write(f"[Alarm1]\r\nid=1\r\nType=Once\r\nEnabled=1\r\nDateTime={day_number(later)}\r\n"
                    f"Icon=5\r\nMessage={MESSAGE}\r\nMessageEn=1\r\n")

        env = dict(os.environ)
        env.pop("AT_SPI_BUS_ADDRESS", None)  # Qt 6.4 would take it as the registry's bus
        env.update({"DISPLAY": display, "HOME": root, "XDG_CONFIG_HOME": config,
                    "XDG_RUNTIME_DIR": runtime, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                    "QT_QPA_PLATFORM": "xcb", "QT_ACCESSIBILITY": "1", "LANG": "ru_RU.UTF-8",
                    "SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": os.path.join(root, "audio.raw")})
        program = subprocess.Popen([os.path.join(folder, "Quarvel")], env=env)
        processes.append(program)

        desktop = pyatspi.Registry.getDesktop(0)
        app = wait_for(lambda: next((a for a in children(desktop)
                                     if a is not None and a.get_process_id() == program.pid), None), 30)
        if app is None:
            fail("the program never showed on the accessibility bus")
            return 1

        # The main window, as the scripting interface shows it.
        session.call_sync("example.quarvel.Quarvel", "/example/quarvel/Alarms",
                          "example.quarvel.Quarvel.Alarms", "ShowMainWindow", None, None,
                          Gio.DBusCallFlags.NONE, 10000, None)
        main_window = wait_for(lambda: next((w for w in top_windows(app) if w.name == "Кварвел"
                                             and w.getRole() == pyatspi.ROLE_FRAME), None))
        if main_window is None:
            fail("the main window did not show")
            return 1

        def page(title, button=None, tab=None):
            if button is not None:
                target = wait_for(lambda: find(main_window, pyatspi.ROLE_PUSH_BUTTON, button))
                if target is None:
                    return fail(f"no button {button}")
                act(target, "Press")
            if tab is not None:
                target = wait_for(lambda: find(main_window, pyatspi.ROLE_PAGE_TAB, tab))
                if target is None:
                    return fail(f"no tab {tab}")
                act(target, "Press")
            pump(0.5)
            check_window(f"Кварвел: {title}", main_window)

        page("настройка, дата и время", "Настройка")
        page("настройка, часовой пояс", tab="Часовой пояс")
        page("настройка, синхронизация", tab="Синхронизация времени")
        page("скины", "Скины")
        page("будильник", "Будильник")

        # The alarm's switch, through its cell's action, into the file.
        alarm_table = wait_for(lambda: find(main_window, pyatspi.ROLE_TABLE, "Список будильников"))
        if alarm_table is None:
            fail("no alarm list named 'Список будильников'")
        else:
            cell = alarm_table.queryTable().getAccessibleAt(0, 0)
            # A check box in its cell, or a cell that says it can be checked.
            if not (states(cell).contains(pyatspi.STATE_CHECKABLE) or cell.getRole() == pyatspi.ROLE_CHECK_BOX):
                fail(f"the switch cell {describe(cell)} is not checkable")
            if "включён" not in (cell.name or ""):
                fail(f"the switch cell says '{cell.name}', not 'включён'")
            announced = []
            listener = lambda event: announced.append((event.type, event.detail1, event.source.name))
            pyatspi.Registry.registerEventListener(listener, "object:state-changed:checked")
            pump(0.3)
            act(cell, "Toggle")
            if not wait_for(lambda: any(detail == 0 for _, detail, _ in announced), 10):
                fail(f"switching the alarm off was not announced: {announced}")
            pyatspi.Registry.deregisterEventListener(listener, "object:state-changed:checked")

            def disabled():
                with open(alarms, "rb") as f:  # the program writes its own code page
                    return b"Enabled=0" in f.read()
            if not wait_for(disabled, 10):
                with open(alarms, "rb") as f:
                    fail("the cell's action did not switch the alarm off in alarms.ini:\n" +
                         f.read().decode("cp1251"))

        # A message box: the delete command's question, answered No.
        delete = find(main_window, pyatspi.ROLE_PUSH_BUTTON, "Удалить")
        if delete is not None:
            cell = alarm_table.queryTable().getAccessibleAt(0, 1) if alarm_table else None
            if cell is not None:
                act(cell, "SetFocus")  # makes the row the current one
            pump(0.3)
            act(delete, "Press")
            box = wait_for(lambda: next((w for w in top_windows(app)
                                         if w.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT)
                                         and w is not main_window), None), 10)
            if box is None:
                fail("the delete command showed no message box")
            else:
                check_window("окно сообщения", box)
                no = find(box, pyatspi.ROLE_PUSH_BUTTON, "Нет") or find(box, pyatspi.ROLE_PUSH_BUTTON, "&Нет")
                if no is not None:
                    act(no, "Press")
                pump(0.5)

        # The alarm editor, its three tabs.
        new = find(main_window, pyatspi.ROLE_PUSH_BUTTON, "Новый")
        if new is None:
            fail("no button 'Новый'")
        else:
            act(new, "Press")
            editor = wait_for(lambda: next((w for w in top_windows(app) if w.name == "Будильник"), None))
            if editor is None:
                fail("the editor did not show")
            else:
                tabs = wait_for(lambda: find(editor, pyatspi.ROLE_PAGE_TAB_LIST))
                for index in range(3):
                    tab = tabs.getChildAtIndex(index)
                    act(tab, "Press")
                    pump(0.5)
                    check_window(f"Будильник: {tab.name}", editor)
                cancel = find(editor, pyatspi.ROLE_PUSH_BUTTON, "Отмена")
                if cancel is not None:
                    act(cancel, "Press")
                pump(0.5)

        # The desktop clock's menu, as a right click on the clock opens it.
        # The one window shown besides the main window (the editor and the message box are
        # closed, the calendar not yet open).
        clock = next((w for w in top_windows(app) if w.getRole() != pyatspi.ROLE_FRAME), None)
        if clock is None:
            fail("no desktop clock window")
        else:
            x, y, width, height = clock.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            subprocess.run(["xdotool", "mousemove", "--sync", str(x + width // 2),
                            str(y + height // 2)], check=False)
            # A popup menu is no child of the application: it is found, as a screen reader finds
            # it, through the focus events of its items.
            items = []
            kinds = ("object:state-changed:focused", "object:state-changed:selected", "focus:")
            listener = lambda event: items.append(event.source)
            for kind in kinds:
                pyatspi.Registry.registerEventListener(listener, kind)
            pump(0.3)
            subprocess.run(["xdotool", "click", "3"], check=False)
            pump(0.5)
            subprocess.run(["xdotool", "key", "Down"], check=False)

            def popup():
                for source in items:
                    if source is not None and source.getRole() == pyatspi.ROLE_MENU_ITEM:
                        return source.parent
                return None
            menu = wait_for(popup, 10)
            for kind in kinds:
                pyatspi.Registry.deregisterEventListener(listener, kind)
            if menu is None:
                fail(f"a right click on the desktop clock at {x},{y} {width}x{height} showed no menu")
            else:
                check_window("меню часов", menu)
                subprocess.run(["xdotool", "key", "Escape"], check=False)
                pump(0.5)

        # The about page.
        menu_bar = find(main_window, pyatspi.ROLE_MENU_BAR)
        help_menu = menu_bar and (find(menu_bar, pyatspi.ROLE_MENU_ITEM, "Помощь") or
                                  find(menu_bar, pyatspi.ROLE_MENU, "Помощь"))
        if help_menu is not None:
            act(help_menu, "ShowMenu", "Press")
            pump(0.5)
            about = wait_for(lambda: find(help_menu, pyatspi.ROLE_MENU_ITEM, "О Программе"), 5)
            if about is None:
                fail("no menu item 'О Программе'")
            else:
                act(about, "Press", "Click")
        else:
            fail("no menu 'Помощь'")
        if not wait_for(lambda: find(main_window, pyatspi.ROLE_LINK), 5):
            fail("the about page with its link did not show")
        check_window("Кварвел: о программе", main_window)

        # The calendar.
        calendar_item = find(main_window, pyatspi.ROLE_MENU_ITEM, "Календарь") or find(
            main_window, pyatspi.ROLE_MENU, "Календарь")
        if calendar_item is None:
            fail("no menu item 'Календарь'")
        else:
            before = top_windows(app)
            act(calendar_item, "Press", "Click", "Show Menu", "ShowMenu")
            calendar = wait_for(lambda: next((w for w in top_windows(app) if w not in before), None), 10)
            if calendar is None:
                fail("the calendar did not show")
            else:
                check_window("календарь", calendar)

        # The alarm window, through the list's Test command: an alert that reads the message.
        page("будильник", "Будильник")
        if alarm_table is not None:
            act(alarm_table.queryTable().getAccessibleAt(0, 1), "SetFocus")
            pump(0.3)
        test = find(main_window, pyatspi.ROLE_PUSH_BUTTON, "Тест")
        if test is None:
            fail("no button 'Тест'")
        else:
            act(test, "Press")
            alert = wait_for(lambda: next((w for w in top_windows(app)
                                           if w.getRole() == pyatspi.ROLE_ALERT), None), 10)
            if alert is None:
                fail("no alarm window with the alert role; windows: " +
                     ", ".join(describe(w) for w in top_windows(app)))
            else:
                texts = " ".join((a.name or "") + " " + (a.description or "") for a in walk(alert))
                if MESSAGE not in texts:
                    fail("the alarm window does not read its message")
                check_window("окно будильника", alert)
    finally:
        print(f"{'окно':45} {'элементов':>10} {'с именем':>10}")
        for title, count, with_name in table:
            print(f"{title:45} {count:10} {with_name:10}")
        for p in reversed(processes):
            p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(root, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
