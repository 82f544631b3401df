// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/DesktopDocuments.h"

#include "platform/ChildEnvironment.h"

#include "PrintTo.h"
#include "fakes/FakeDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace quarvel {
namespace {

// Variables whose value a started program reports, in this order, in `record` + ".env".
constexpr const char* kReportedVariables =
    "\"${QT_QPA_PLATFORM-(unset)}\" \"${QUARVEL_TEST_VAR-(unset)}\"";

// A script that writes its working folder and each argument, one per line, to `record`, and
// the reported variables to `record` + ".env".
void WriteRecorder(const QString& path, const QString& record)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray r = record.toUtf8();
    // The script writes the arguments to a .tmp file first, writes the .env file, and only then
    // renames the .tmp file into place. WaitForLines waits only until `record` exists, so once it
    // exists both files are complete. mv is called as /bin/mv because PathGuard with `only` may
    // leave nothing else on PATH. printf '%s' prints each argument as it is, while echo in some
    // shells would read the backslashes in C:\temp\a.txt as escapes.
    file.write("#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + r +
               ".tmp'\nprintf '%s\\n' " + kReportedVariables + " > '" + r + ".env'\n/bin/mv '" + r +
               ".tmp' '" + r + "'\n");
    file.close();
    // Only the owner gets the execute bit, which is enough to start the script by its path.
    // Without it, Open treats the file as a document and gives it to the handler, as the "script
    // without the bit.sh" case shows.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList ReadLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The text ends with a line break, so split leaves an empty last element. An empty file gives
    // {""}, which becomes empty, and a file that can't be opened returns {} above.
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    lines.removeLast(); // after the final line break
    return lines;
}

QStringList WaitForLines(const QString& path)
{
    // Waits at most 200 × 25 ms = 5 s. Because the recorder renames its file into place, the
    // file's existence means its lines are all written. If the file never appears, the result is
    // an empty list.
    for (int i = 0; i < 200 && !QFileInfo::exists(path); ++i)
        QThread::msleep(25);
    return ReadLines(path);
}

// Puts a folder of our own scripts first on PATH for the test's duration.
class PathGuard final
{
public:
    // With `only`, PATH holds just `folder`, so no tool installed on the system can be found.
    // Tests use this to have a failing handler or none at all. Otherwise `folder` goes first, so
    // its scripts win over any tools of the same name.
    explicit PathGuard(const QString& folder, bool only = false) : m_saved(qgetenv("PATH"))
    {
        qputenv("PATH", only ? folder.toUtf8() : folder.toUtf8() + ':' + m_saved);
    }
    ~PathGuard() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

// A stand-in for xdg-open, the desktop's handler, first on PATH: it records what it was asked
// to open in `m_handled`.
class DesktopDocumentsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        // The blank in the folder name checks that working folders and paths with spaces reach the
        // started program whole.
        m_folder = m_temp.filePath(QStringLiteral("folder with blank"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
        const QString handlers = m_temp.filePath(QStringLiteral("handlers"));
        ASSERT_TRUE(QDir().mkpath(handlers));
        m_handled = m_temp.filePath(QStringLiteral("handled"));
        WriteRecorder(handlers + QStringLiteral("/xdg-open"), m_handled);
        // The optional builds the guard only once the handlers folder exists. As a fixture member,
        // it puts PATH back when each test ends.
        m_path.emplace(handlers);
    }

    // A file in the folder with a blank, with `content` and the execute bit or not.
    QString MakeFile(const QString& name, const QByteArray& content, bool executable)
    {
        const QString path = m_folder + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // With `executable` false, the file gets read and write only. Tests use the bit to choose
        // between a program and a document.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner |
                                        (executable ? QFile::ExeOwner : QFile::Permissions()));
        return path;
    }

    // The working folder and the argument the handler got; empty when it was not started.
    QStringList Handled()
    {
        const QStringList lines = WaitForLines(m_handled);
        QFile::remove(m_handled);
        return lines;
    }
    bool HandlerStarted()
    {
        QThread::msleep(200); // asked only where it must not start: time enough for a start
        return QFileInfo::exists(m_handled);
    }

    QTemporaryDir m_temp;
    QString m_folder;
    QString m_handled;
    std::optional<PathGuard> m_path;
    FakeDialogs m_dialogs;
    // Declared after m_dialogs, so it is built after it. Its messages are collected in
    // m_dialogs.shown.
    DesktopDocuments m_documents{m_dialogs};
};

TEST_F(DesktopDocumentsTest, ProgramGetsItsWordsAndFolderAndNoShellRunsThem)
{
    const QString script = m_folder + QStringLiteral("/record me.sh");
    const QString record = m_temp.filePath(QStringLiteral("argv"));
    const QString marker = m_temp.filePath(QStringLiteral("pwned"));
    WriteRecorder(script, record);

    const QString parameters = QStringLiteral(R"("two words" 'it''s' a;b $(touch %1) `touch %1` )"
                                              R"('say "hi"' C:\temp\a.txt *)")
                                   .arg(marker);
    ASSERT_TRUE(m_documents.Open(script, parameters, m_folder, 5));

    // Worked split: quoted words stay whole, 'it''s' joins its pieces into its, and a;b stays one
    // word. $(touch X) and `touch X` split only at the blank. Backslashes stay as they are and *
    // is not expanded. The marker must not exist afterwards, which shows no shell ran the words.
    const QStringList expected{m_folder,
                               QStringLiteral("two words"),
                               QStringLiteral("its"),
                               QStringLiteral("a;b"),
                               QStringLiteral("$(touch"),
                               marker + u')',
                               QStringLiteral("`touch"),
                               marker + u'`',
                               QStringLiteral("say \"hi\""),
                               QStringLiteral("C:\\temp\\a.txt"),
                               QStringLiteral("*")};
    EXPECT_EQ(WaitForLines(record), expected);
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_TRUE(m_dialogs.shown.isEmpty());
}

TEST_F(DesktopDocumentsTest, BareProgramNameIsFoundOnPath)
{
    const QString record = m_temp.filePath(QStringLiteral("argv"));
    WriteRecorder(m_folder + QStringLiteral("/quarvel-test-tool"), record);
    const PathGuard path(m_folder);
    // The working folder, m_temp.path(), comes back as the first recorded line, apart from the
    // folder that holds the tool.
    ASSERT_TRUE(m_documents.Open(QStringLiteral("quarvel-test-tool"), QStringLiteral("x"),
                                 m_temp.path(), 5));
    EXPECT_EQ(WaitForLines(record), (QStringList{m_temp.path(), QStringLiteral("x")}));
}

TEST_F(DesktopDocumentsTest, NothingToOpenStartsNothing)
{
    const QString record = m_temp.filePath(QStringLiteral("argv"));
    WriteRecorder(m_folder + QStringLiteral("/tool"), record);
    // An empty program name returns false. The wait below shows that nothing was started either.
    EXPECT_FALSE(m_documents.Open(QString(), QStringLiteral("x"), m_folder, 5));
    QThread::msleep(200); // a start that must not come: time enough for one
    EXPECT_FALSE(QFileInfo::exists(record));
}

TEST_F(DesktopDocumentsTest, ParametersWithAnOpenQuoteArriveWhole)
{
    const QString record = m_temp.filePath(QStringLiteral("argv"));
    const QString script = m_folder + QStringLiteral("/tool");
    WriteRecorder(script, record);
    // "don't stop" has an open quote; the check is that it arrives as one argument.
    ASSERT_TRUE(m_documents.Open(script, QStringLiteral("don't stop"), m_folder, 5));
    EXPECT_EQ(WaitForLines(record), (QStringList{m_folder, QStringLiteral("don't stop")}));
}

TEST_F(DesktopDocumentsTest, APathThatDoesNotExistOpensNothing)
{
    const QString saved = QDir::currentPath();
    // Relative names are looked up in m_folder, which has no such files. The loop uses EXPECT, not
    // ASSERT, so the current folder is always set back.
    ASSERT_TRUE(QDir::setCurrent(m_folder));
    // Not a web host: a file name, and there is no such file here.
    for (const QString& file : {m_folder + QStringLiteral("/gone.txt"), QStringLiteral("notes.txt"),
                                QStringLiteral("www.example.org"), QStringLiteral("sub/notes.txt"),
                                QStringLiteral("file://") + m_folder + QStringLiteral("/gone.txt"),
                                QStringLiteral("file:")}) {
        EXPECT_FALSE(m_documents.Open(file, QString(), QString(), 5)) << file.toStdString();
        EXPECT_FALSE(m_documents.OpenAddress(file)) << file.toStdString();
    }
    QDir::setCurrent(saved);
    EXPECT_FALSE(HandlerStarted());
}

TEST_F(DesktopDocumentsTest, WhatIsNoProgramOpensWithTheHandlerWithoutParameters)
{
    // The .dat content is split after \x7f because E is a hex digit: one literal would take it
    // into the escape.
    const struct
    {
        const char* name;
        QByteArray content;
        bool executable;
    } documents[] = {
        {"notes; $(id).txt", "plain text\n", false},
        // Every file on an NTFS, exFAT or CIFS mount carries the execute bit.
        {"from windows.txt", "echo a text with the bit\n", true},
        {"binary-looking.dat",
         "\x7f"
         "EL",
         true},
        {"script without the bit.sh", "#!/bin/sh\necho\n", false},
    };
    for (const auto& d : documents) {
        const QString path = MakeFile(QString::fromUtf8(d.name), d.content, d.executable);
        ASSERT_TRUE(m_documents.Open(path, QStringLiteral("--ignored words"), m_folder, 5))
            << d.name;
        // Execute bit or not, these go to the handler with the given working folder and only the
        // path. "--ignored words" is dropped.
        EXPECT_EQ(Handled(), (QStringList{m_folder, path})) << d.name;
    }

    // A folder, a file named relative to the current folder, and a file: address of one.
    EXPECT_TRUE(m_documents.Open(m_folder, QString(), QString(), 5));
    // No working folder is given, so only the argument is checked.
    EXPECT_EQ(Handled().value(1), m_folder);
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_folder));
    const QString notes = MakeFile(QStringLiteral("notes.txt"), "x", false);
    // The relative name reaches the handler as the absolute path of notes.txt in the current
    // folder.
    EXPECT_TRUE(m_documents.Open(QStringLiteral("notes.txt"), QString(), QString(), 5));
    EXPECT_EQ(Handled(), (QStringList{m_folder, notes}));
    QDir::setCurrent(saved);
    const QString url = QString::fromUtf8(QUrl::fromLocalFile(notes).toEncoded());
    // Both the document and the folder are given as file: addresses, and the handler gets plain
    // local paths for each.
    EXPECT_TRUE(m_documents.Open(url, QString(), QStringLiteral("file://") + m_folder + u'/', 5));
    EXPECT_EQ(Handled(), (QStringList{m_folder, notes})) << url.toStdString();
    EXPECT_TRUE(m_documents.OpenAddress(notes));
    EXPECT_EQ(Handled().value(1), notes);
}

TEST_F(DesktopDocumentsTest, AddressesWithASchemeGoToTheHandlerAsTheyAre)
{
    for (const QString& address :
         {QStringLiteral("https://example.org/a b?q=1&r=2"), QStringLiteral("http://example.org"),
          QStringLiteral("mailto:someone@example.org")}) {
        // The folder part of an address is no folder.
        EXPECT_TRUE(m_documents.Open(address, QStringLiteral("--ignored"),
                                     QStringLiteral("https://example.org/"), 5));
        EXPECT_EQ(Handled().value(1), address);
        EXPECT_TRUE(m_documents.OpenAddress(address));
        EXPECT_EQ(Handled().value(1), address);
    }
}

// The help file and the web and mail links, when the desktop's handler finds nothing to open them
// with (xdg-open's "no such tool" after gio's complaint) or is not there at all: a message names
// what could not be opened. A handler that opens them says nothing.
TEST_F(DesktopDocumentsTest, WhatNothingCanOpenIsReported)
{
    const QString notes = MakeFile(QStringLiteral("Readme.txt"), "help\n", false);
    const struct
    {
        QString address;
        QString shown;
    } cases[] = {
        {notes, QStringLiteral("Readme.txt")},
        {QStringLiteral("https://example.org/skins"), QStringLiteral("https://example.org/skins")},
        {QStringLiteral("mailto:someone@example.org"),
         QStringLiteral("mailto:someone@example.org")},
    };
    // Waits up to 5 s for exactly one message naming `shown` inside «». For the local file only
    // its name, Readme.txt, is shown.
    const auto reported = [&](const QString& shown) {
        return QTest::qWaitFor(
            [&] {
                return m_dialogs.shown.size() == 1 &&
                       m_dialogs.shown.front().text.contains(u'«' + shown + u'»');
            },
            5000);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_TRUE(m_documents.OpenAddress(c.address));
        EXPECT_EQ(Handled().value(1), c.address);
    }
    // The recording handler exits normally, so within a second no message may appear.
    EXPECT_FALSE(QTest::qWaitFor([&] { return !m_dialogs.shown.isEmpty(); }, 1000))
        << "the handler opened it";

    const QString failing = m_temp.filePath(QStringLiteral("failing"));
    ASSERT_TRUE(QDir().mkpath(failing));
    const QString handler = failing + QStringLiteral("/xdg-open");
    {
        QFile file(handler);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // This handler prints a complaint and exits with 3, which counts as failing to open.
        file.write("#!/bin/sh\necho 'gio: no terminal' >&2\nexit 3\n");
    }
    QFile::setPermissions(handler, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString none = m_temp.filePath(QStringLiteral("none"));
    ASSERT_TRUE(QDir().mkpath(none));
    // First round: the failing handler starts, so OpenAddress returns true, yet a message comes
    // later. Second round: PATH holds an empty folder, no handler starts, and the call returns
    // false with a message.
    for (const auto& [folder, started] : {std::pair{failing, true}, std::pair{none, false}}) {
        const PathGuard path(folder, true);
        for (const auto& c : cases) {
            SCOPED_TRACE(folder.toStdString() + " " + c.address.toStdString());
            EXPECT_EQ(m_documents.OpenAddress(c.address), started);
            EXPECT_TRUE(reported(c.shown)) << m_dialogs.shown.size() << " messages";
            // Cleared so that the next case again expects exactly one message.
            m_dialogs.shown.clear();
        }
    }
}

TEST_F(DesktopDocumentsTest, DesktopEntryStartsItsApplicationWithTheWordsAsItsFiles)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
        << "gio is not installed (deps.sh --tests installs it)";
    const QString application = m_temp.filePath(QStringLiteral("application"));
    const QString record = m_temp.filePath(QStringLiteral("argv"));
    WriteRecorder(application, record);
    const QString entry = MakeFile(
        QStringLiteral("Recorder.desktop"),
        "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + application.toUtf8() + " %F\n",
        false);

    // The parameters become the entry's %F file list: the quoted path keeps its blank and each
    // word is one file. The working folder still comes first.
    ASSERT_TRUE(m_documents.Open(entry, QStringLiteral("'/tmp/a b.txt' /tmp/c.txt"), m_folder, 5));
    EXPECT_EQ(WaitForLines(record), (QStringList{m_folder, QStringLiteral("/tmp/a b.txt"),
                                                 QStringLiteral("/tmp/c.txt")}));
    EXPECT_FALSE(HandlerStarted()) << "the entry is started, not opened as a text";
}

// Restores the variables the environment test changes.
class EnvironmentGuard final
{
public:
    EnvironmentGuard() : m_platform(qgetenv("QT_QPA_PLATFORM")) {}
    ~EnvironmentGuard()
    {
        // Restores QT_QPA_PLATFORM and removes QUARVEL_TEST_VAR after the test.
        qputenv("QT_QPA_PLATFORM", m_platform);
        qunsetenv("QUARVEL_TEST_VAR");
    }

private:
    QByteArray m_platform;
};

TEST_F(DesktopDocumentsTest, StartedProgramsGetTheUsersEnvironmentNotThisProgramsOwn)
{
    const EnvironmentGuard guard;
    qunsetenv("QT_QPA_PLATFORM");
    qputenv("QUARVEL_TEST_VAR", "the user's");
    SetForThisProgramOnly("QT_QPA_PLATFORM", "xcb");
    SetForThisProgramOnly("QUARVEL_TEST_VAR", "ours");
    SetForThisProgramOnly("QUARVEL_TEST_VAR", "ours again");
    EXPECT_EQ(qgetenv("QUARVEL_TEST_VAR"), "ours again");
    const QStringList users{QStringLiteral("(unset)"), QStringLiteral("the user's")};

    const QString record = m_temp.filePath(QStringLiteral("argv"));
    const QString program = m_folder + QStringLiteral("/program");
    WriteRecorder(program, record);
    ASSERT_TRUE(m_documents.Open(program, QString(), m_folder, 5));
    ASSERT_FALSE(WaitForLines(record).isEmpty());
    // The .env file is written before the record is renamed into place, so it is already complete
    // here.
    EXPECT_EQ(ReadLines(record + QStringLiteral(".env")), users) << "a program";

    ASSERT_TRUE(
        m_documents.Open(MakeFile(QStringLiteral("a.txt"), "x", false), QString(), m_folder, 5));
    ASSERT_FALSE(Handled().isEmpty());
    // The handler that opens documents gets the same user environment as a program does.
    EXPECT_EQ(ReadLines(m_handled + QStringLiteral(".env")), users) << "the desktop's handler";
}

TEST_F(DesktopDocumentsTest, DateTimeSettingsPanelOfTheDesktopOrAMessage)
{
    const QString bin = m_temp.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    {
        const PathGuard path(bin, true);
        // With only the empty bin folder on PATH, no settings program is found: the call returns
        // false and shows one message.
        EXPECT_FALSE(m_documents.OpenDateTimeSettings());
        ASSERT_EQ(m_dialogs.shown.size(), 1);
        EXPECT_EQ(m_dialogs.shown[0].text,
                  QStringLiteral("Не найдена программа настройки даты и времени."));
    }

    const QString record = m_temp.filePath(QStringLiteral("argv"));
    WriteRecorder(bin + QStringLiteral("/gnome-control-center"), record);
    WriteRecorder(bin + QStringLiteral("/kcmshell5"), record + QStringLiteral("-kde"));
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    // Both panels are installed. Under KDE, kcmshell5 must be started with the argument clock and
    // gnome-control-center must not be.
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    {
        const PathGuard path(bin, true);
        EXPECT_TRUE(m_documents.OpenDateTimeSettings());
    }
    qputenv("XDG_CURRENT_DESKTOP", desktop);
    const QStringList lines = WaitForLines(record + QStringLiteral("-kde"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], QStringLiteral("clock"));
    EXPECT_FALSE(QFileInfo::exists(record)) << "the running desktop's panel comes first";
    // Still one message: a panel that starts adds none.
    EXPECT_EQ(m_dialogs.shown.size(), 1);
}

} // namespace
} // namespace quarvel
