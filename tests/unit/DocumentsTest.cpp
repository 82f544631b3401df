#include "platform/linux/DesktopDocuments.h"

#include "PrintTo.h"
#include "fakes/FakeDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace quarvel {
namespace {

// A script that writes its working folder and each argument, one per line, to `record`.
void WriteRecorder(const QString& path, const QString& record)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
               record.toUtf8() + ".tmp'\n/bin/mv '" + record.toUtf8() + ".tmp' '" + record.toUtf8() +
               "'\n");
    file.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList WaitForLines(const QString& path)
{
    for (int i = 0; i < 200 && !QFileInfo::exists(path); ++i)
        QThread::msleep(25);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    lines.removeLast(); // after the final line break
    return lines;
}

// Puts a folder of our own scripts first on PATH for the test's duration.
class PathGuard final
{
public:
    explicit PathGuard(const QString& folder, bool only = false) : m_saved(qgetenv("PATH"))
    {
        qputenv("PATH", only ? folder.toUtf8() : folder.toUtf8() + ':' + m_saved);
    }
    ~PathGuard() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

class DesktopDocumentsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        m_folder = m_temp.filePath(QStringLiteral("folder with blank"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
    }

    QTemporaryDir m_temp;
    QString m_folder;
    FakeDialogs m_dialogs;
    DesktopDocuments m_documents{m_dialogs};
};

TEST_F(DesktopDocumentsTest, ProgramGetsItsWordsAndFolderAndNoShellRunsThem)
{
    const QString script = m_folder + QStringLiteral("/record me.sh");
    const QString record = m_temp.filePath(QStringLiteral("argv"));
    const QString marker = m_temp.filePath(QStringLiteral("pwned"));
    WriteRecorder(script, record);

    const QString parameters = QStringLiteral(R"("two words" 'it''s' a;b $(touch %1) `touch %1` )"
                                              R"("say \"hi\"" back\\slash *)")
                                   .arg(marker);
    ASSERT_TRUE(m_documents.Open(script, parameters, m_folder, 5));

    const QStringList expected{m_folder,        QStringLiteral("two words"),
                               QStringLiteral("its"), QStringLiteral("a;b"),
                               QStringLiteral("$(touch"), marker + u')',
                               QStringLiteral("`touch"), marker + u'`',
                               QStringLiteral("say \"hi\""), QStringLiteral("back\\slash"),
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
    ASSERT_TRUE(m_documents.Open(QStringLiteral("quarvel-test-tool"), QStringLiteral("x"),
                                 m_temp.path(), 5));
    EXPECT_EQ(WaitForLines(record), (QStringList{m_temp.path(), QStringLiteral("x")}));
}

TEST_F(DesktopDocumentsTest, NothingToOpenOrBadParametersStartNothing)
{
    const QString record = m_temp.filePath(QStringLiteral("argv"));
    const QString script = m_folder + QStringLiteral("/tool");
    WriteRecorder(script, record);
    EXPECT_FALSE(m_documents.Open(QString(), QString(), QString(), 5));
    EXPECT_FALSE(m_documents.Open(script, QStringLiteral("\"open quote"), m_folder, 5));
    QThread::msleep(200);
    EXPECT_FALSE(QFileInfo::exists(record));
}

TEST_F(DesktopDocumentsTest, DateTimeSettingsPanelOfTheDesktopOrAMessage)
{
    const QString bin = m_temp.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    {
        const PathGuard path(bin, true);
        EXPECT_FALSE(m_documents.OpenDateTimeSettings());
        ASSERT_EQ(m_dialogs.shown.size(), 1);
        EXPECT_EQ(m_dialogs.shown[0].text,
                  QStringLiteral("Не найдена программа настройки даты и времени."));
    }

    const QString record = m_temp.filePath(QStringLiteral("argv"));
    WriteRecorder(bin + QStringLiteral("/gnome-control-center"), record);
    WriteRecorder(bin + QStringLiteral("/kcmshell5"), record + QStringLiteral("-kde"));
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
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
    EXPECT_EQ(m_dialogs.shown.size(), 1);
}

} // namespace
} // namespace quarvel
