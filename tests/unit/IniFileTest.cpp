// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Cp1251.h"
#include "base/Errors.h"
#include "base/FileText.h"
#include "base/IniFile.h"

#include "PrintTo.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <sys/stat.h>

using namespace quarvel;

namespace {

class IniFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("test.ini"));

    void Put(const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray Get() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST(Cp1251, MatchesTheSystemCodec)
{
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int b = 1; b < 256; ++b) {
        if (b == 0x98)
            continue; // unassigned in the code page
        char in[1] = {static_cast<char>(b)};
        char out[8] = {};
        char* inPtr = in;
        char* outPtr = out;
        size_t inLeft = 1, outLeft = sizeof out;
        ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1)) << b;
        const QString expected = QString::fromUtf8(out, outPtr - out);
        EXPECT_EQ(cp1251::Decode(QByteArray(in, 1)), expected) << "byte " << b;
        EXPECT_EQ(cp1251::Encode(expected), QByteArray(in, 1)) << "byte " << b;
    }
    iconv_close(cd);
}

TEST(Cp1251, RefusesWhatItCannotHold)
{
    EXPECT_THROW(cp1251::Encode(QStringLiteral("Привет 漢")), EncodingError);
    EXPECT_THROW(cp1251::Encode(QString::fromUtf8("bell \xF0\x9F\x94\x94")), EncodingError);
    try {
        cp1251::Encode(QStringLiteral("a漢"));
    } catch (const EncodingError& e) {
        EXPECT_TRUE(e.Text().contains(QStringLiteral("漢"))) << e.Text().toStdString();
    }
    EXPECT_FALSE(cp1251::TryEncode(QStringLiteral("jürgen")).has_value());
    EXPECT_EQ(cp1251::TryEncode(QStringLiteral("Юрий")), cp1251::Encode(QStringLiteral("Юрий")));
}

// Windows-1251 whenever the text fits, UTF-8 behind the mark otherwise; always the same text back.
TEST(FileText, ChoosesTheEncodingByWhatTheTextHolds)
{
    const QByteArray mark = filetext::kUtf8Mark.toByteArray();
    struct Case
    {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QString(), QByteArray()},
        {QStringLiteral("plain ASCII"), QByteArray("plain ASCII")},
        {QStringLiteral("Будильник №1 — «7:00»"),
         cp1251::Encode(QStringLiteral("Будильник №1 — «7:00»"))},
        {QStringLiteral("/home/jürgen/Música"),
         mark + QByteArray("/home/j\xC3\xBCrgen/M\xC3\xBAsica")},
        {QStringLiteral("Звонок 🔔"), mark + QStringLiteral("Звонок 🔔").toUtf8()},
        // Fits the code page, but its first bytes would pass for the mark.
        {QStringLiteral("п»ї"), mark + QStringLiteral("п»ї").toUtf8()},
        // Fits the code page, but its bytes D0 B0 D0 B1 would pass for UTF-8 "аб".
        {QStringLiteral("Р°Р±"), mark + QStringLiteral("Р°Р±").toUtf8()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(filetext::Encode(c.text), c.bytes) << c.text.toStdString();
        EXPECT_EQ(filetext::Decode(c.bytes), c.text) << c.text.toStdString();
    }
    // Without the mark: valid UTF-8 beyond ASCII is UTF-8 (what Linux editors write), anything
    // else Windows-1251.
    const struct
    {
        QByteArray bytes;
        QString text;
    } unmarked[] = {
        {"j\xC3\xBC", QStringLiteral("jü")},
        {QStringLiteral("Сообщение=Подъём").toUtf8(), QStringLiteral("Сообщение=Подъём")},
        {cp1251::Encode(QStringLiteral("Сообщение=Подъём")), QStringLiteral("Сообщение=Подъём")},
        {"j\xC3", QStringLiteral("jГ")},
        {"\xC0\xAF overlong", QStringLiteral("АЇ overlong")},
        {"plain", QStringLiteral("plain")},
    };
    for (const auto& c : unmarked)
        EXPECT_EQ(filetext::Decode(c.bytes), c.text) << c.text.toStdString();
}

TEST_F(IniFileTest, ReadingRules)
{
    Put("; comment\r\n"
        "orphan=before any section\r\n"
        "[Alarm1]\r\n"
        "Plain=value\r\n"
        "  Spaced  =   padded value  \r\n"
        "Double=\"quoted \"\r\n"
        "Single=' x '\r\n"
        "Lone=\"half\r\n"
        "Mixed=\"a'\r\n"
        "Empty=\r\n"
        "Number=0x1F\r\n"
        "Bad=12abc\r\n"
        "Dup=first\r\n"
        "DUP=second\r\n"
        ";Hidden=1\r\n"
        "no equals sign\r\n"
        "[ alarm1 ]\r\n"
        "Plain=from the repeated section\r\n"
        "Other=only in the repeat\r\n"
        "[Секция]\r\n" // Windows-1251 bytes follow, written below
        "Ключ=Значение\r\n");
    QByteArray bytes = Get();
    const qsizetype cyr = bytes.indexOf("[\xD0");
    bytes = bytes.left(cyr) + cp1251::Encode(QStringLiteral("[Секция]\r\nКлюч=Значение\r\n"));
    Put(bytes);

    IniFile ini(path);
    struct Case
    {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"Alarm1", "Plain", "value"},         {"ALARM1", "plain", "value"},
        {"Alarm1", "Spaced", "padded value"}, {"Alarm1", "Double", "quoted "},
        {"Alarm1", "Single", " x "},          {"Alarm1", "Lone", "\"half"},
        {"Alarm1", "Mixed", "\"a'"},          {"Alarm1", "Empty", ""},
        {"Alarm1", "Dup", "first"},           {"Alarm1", "Hidden", "<default>"},
        {"Alarm1", "Other", "<default>"},     {"Alarm1", "Missing", "<default>"},
        {"Missing", "Plain", "<default>"},    {"", "orphan", "<default>"},
        {"секция", "КЛЮЧ", "Значение"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                 QStringLiteral("<default>")),
                  QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;

    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Alarm1"), QStringLiteral("Number"), -1), 31);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Alarm1"), QStringLiteral("Bad"), -1), -1);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Alarm1"), QStringLiteral("Missing"), 7), 7);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Alarm1"), QStringLiteral("Number"), false));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Alarm1"), QStringLiteral("Bad"), true));
    EXPECT_EQ(ini.SectionNames(),
              (QStringList{QStringLiteral("Alarm1"), QStringLiteral("Секция")}));
    EXPECT_EQ(
        ini.KeyNames(QStringLiteral("alarm1")).mid(0, 3),
        (QStringList{QStringLiteral("Plain"), QStringLiteral("Spaced"), QStringLiteral("Double")}));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("СЕКЦИЯ")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Alarm2")));
}

TEST_F(IniFileTest, MissingOrUnreadableFileGivesDefaults)
{
    IniFile missing(dir.filePath(QStringLiteral("none.ini")));
    EXPECT_EQ(missing.ReadString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_TRUE(missing.SectionNames().isEmpty());

    // A folder where the file should be cannot be read: defaults, and no write replaces it.
    QDir(dir.path()).mkdir(QStringLiteral("folder.ini"));
    IniFile folder(dir.filePath(QStringLiteral("folder.ini")));
    EXPECT_EQ(folder.ReadInteger(QStringLiteral("a"), QStringLiteral("b"), 5), 5);
    EXPECT_THROW(folder.WriteString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")),
                 FileError);
}

TEST_F(IniFileTest, LongQuotedAndRussianValuesRoundTrip)
{
    IniFile ini(path);
    const QString russian = QStringLiteral("Будильник: «Проснись!» — 7:00, №1");
    const QString padded = QStringLiteral("  \"inner quotes\" and blanks  ");
    const QString longText = QString(3000, QLatin1Char('x'));
    IniBatch batch;
    batch.Write(QStringLiteral("Будильник"), QStringLiteral("Сообщение"), russian)
        .Write(QStringLiteral("Будильник"), QStringLiteral("Quoted"),
               QLatin1Char('"') + padded + '"')
        .Write(QStringLiteral("Будильник"), QStringLiteral("Long"), longText);
    ini.Apply(batch);

    EXPECT_TRUE(Get().contains(cp1251::Encode(russian))) << "stored as Windows-1251 bytes";
    IniFile fresh(path);
    EXPECT_EQ(fresh.ReadString(QStringLiteral("будильник"), QStringLiteral("сообщение"), {}),
              russian);
    EXPECT_EQ(fresh.ReadString(QStringLiteral("Будильник"), QStringLiteral("Quoted"), {}), padded);
    EXPECT_EQ(fresh.ReadString(QStringLiteral("Будильник"), QStringLiteral("Long"), {}),
              longText.left(IniFile::kMaxValueLength));
}

namespace {

const QString kForeignPath = QStringLiteral("/home/jürgen/Música/alarma.mp3");

QByteArray Utf8File(const QString& text)
{
    return filetext::kUtf8Mark.toByteArray() + text.toUtf8();
}

} // namespace

TEST_F(IniFileTest, AValueOutsideTheCodePageTurnsTheWholeFileIntoUtf8)
{
    Put(cp1251::Encode(QStringLiteral("; Будильники\r\n[Alarm1]\r\nMessage=Подъём\r\n")));
    IniFile ini(path);
    ini.WriteString(QStringLiteral("Alarm1"), QStringLiteral("SoundFile"), kForeignPath);

    EXPECT_EQ(Get(), Utf8File(QStringLiteral("; Будильники\r\n[Alarm1]\r\nMessage=Подъём\r\n"
                                             "SoundFile=") +
                              kForeignPath + "\r\n"))
        << "every line re-encoded, behind the mark";
    IniFile fresh(path);
    for (IniFile* reader : {&ini, &fresh}) {
        EXPECT_EQ(reader->ReadString(QStringLiteral("alarm1"), QStringLiteral("SOUNDFILE"), {}),
                  kForeignPath);
        EXPECT_EQ(reader->ReadString(QStringLiteral("Alarm1"), QStringLiteral("message"), {}),
                  QStringLiteral("Подъём"));
    }
}

TEST_F(IniFileTest, RussianOnlyFileStaysWindows1251ByteForByte)
{
    Put(cp1251::Encode(QStringLiteral("; Будильники\r\n[Будильник1]\r\nСообщение=Подъём\r\n"
                                      "Звук=C:\\Звуки\\звонок.wav\r\n")));
    IniFile ini(path);
    IniBatch batch;
    batch
        .Write(QStringLiteral("будильник1"), QStringLiteral("ЗВУК"),
               QStringLiteral("/home/юрий/Музыка/звонок.mp3"))
        .Write(QStringLiteral("Будильник2"), QStringLiteral("Сообщение"),
               QStringLiteral("Ёлка №2 — «ура»"));
    ini.Apply(batch);
    EXPECT_EQ(Get(),
              cp1251::Encode(QStringLiteral("; Будильники\r\n[Будильник1]\r\nСообщение=Подъём\r\n"
                                            "Звук=/home/юрий/Музыка/звонок.mp3\r\n"
                                            "[Будильник2]\r\nСообщение=Ёлка №2 — «ура»\r\n")));
}

// Once nothing in a UTF-8 file needs UTF-8 any more, the next write makes it Windows-1251 again,
// so that every reader of the code page understands it; until then its lines stay as they are.
TEST_F(IniFileTest, Utf8FileReturnsToWindows1251WhenEverythingFitsAgain)
{
    Put(cp1251::Encode(QStringLiteral("[Alarm1]\r\nMessage=Подъём\r\n")));
    IniFile ini(path);
    ini.WriteString(QStringLiteral("Alarm1"), QStringLiteral("SoundFile"), kForeignPath);
    ini.WriteString(QStringLiteral("Alarm2"), QStringLiteral("Message"), QStringLiteral("Второй"));
    EXPECT_EQ(Get(), Utf8File(QStringLiteral("[Alarm1]\r\nMessage=Подъём\r\nSoundFile=") +
                              kForeignPath + QStringLiteral("\r\n[Alarm2]\r\nMessage=Второй\r\n")));

    ini.WriteString(QStringLiteral("Alarm1"), QStringLiteral("SoundFile"),
                    QStringLiteral("/home/юрий/звонок.mp3"));
    EXPECT_EQ(Get(), cp1251::Encode(QStringLiteral(
                         "[Alarm1]\r\nMessage=Подъём\r\nSoundFile=/home/юрий/звонок.mp3\r\n"
                         "[Alarm2]\r\nMessage=Второй\r\n")));

    // Erasing the one section that needed UTF-8 does the same.
    ini.WriteString(QStringLiteral("Alarm3"), QStringLiteral("Message"), QStringLiteral("漢字"));
    ASSERT_TRUE(filetext::IsUtf8(Get()));
    ini.EraseSection(QStringLiteral("alarm3"));
    EXPECT_EQ(Get(), cp1251::Encode(QStringLiteral(
                         "[Alarm1]\r\nMessage=Подъём\r\nSoundFile=/home/юрий/звонок.mp3\r\n"
                         "[Alarm2]\r\nMessage=Второй\r\n")));

    // Bytes that are no UTF-8 cannot be told in the code page: such a file stays UTF-8, and its
    // untouched lines stay byte for byte.
    Put(filetext::kUtf8Mark.toByteArray() + "; broken \xFF\xC3\r\n[A]\r\nx=1\r\n");
    ini.WriteString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2"));
    EXPECT_EQ(Get(), filetext::kUtf8Mark.toByteArray() + "; broken \xFF\xC3\r\n[A]\r\nx=2\r\n");
}

// Linux editors write UTF-8 without the mark. Such a file reads as UTF-8 and the program's writes
// follow the usual rule: Windows-1251 once everything fits, else UTF-8 with its lines kept.
TEST_F(IniFileTest, HandWrittenUtf8WithoutTheMarkIsReadAsUtf8)
{
    Put(QByteArray("[Будильник1]\nСообщение=Подъём\nЗвук=") + kForeignPath.toUtf8() + "\n");
    IniFile ini(path);
    EXPECT_EQ(ini.SectionNames(), QStringList{QStringLiteral("Будильник1")});
    EXPECT_EQ(ini.ReadString(QStringLiteral("будильник1"), QStringLiteral("СООБЩЕНИЕ"), {}),
              QStringLiteral("Подъём"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Будильник1"), QStringLiteral("Звук"), {}),
              kForeignPath);

    ini.WriteString(QStringLiteral("Будильник1"), QStringLiteral("Громкость"),
                    QStringLiteral("50"));
    EXPECT_EQ(Get(), QByteArray("[Будильник1]\nСообщение=Подъём\nЗвук=") + kForeignPath.toUtf8() +
                         "\nГромкость=50\n")
        << "still UTF-8, the untouched lines byte for byte";
    ini.WriteString(QStringLiteral("Будильник1"), QStringLiteral("Звук"), QStringLiteral("звонок"));
    EXPECT_EQ(Get(), cp1251::Encode(QStringLiteral(
                         "[Будильник1]\nСообщение=Подъём\nЗвук=звонок\nГромкость=50\n")));

    // A code-page value whose bytes would pass for UTF-8 ("Р°" is D0 B0, UTF-8 "а") keeps its text.
    Put("[A]\r\nx=1\r\n");
    ini.WriteString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("Р°"));
    EXPECT_EQ(IniFile(path).ReadString(QStringLiteral("A"), QStringLiteral("x"), {}),
              QStringLiteral("Р°"));
}

// A UTF-8 file keeps the reading rules: names without regard to case (beyond ASCII and Cyrillic
// too), trimmed values, quotes removed, 2047 characters (not bytes), no pair of a character split.
TEST_F(IniFileTest, Utf8FileFollowsTheReadingRules)
{
    const QString pair = QString(2046, QLatin1Char('x')) + QStringLiteral("🔔");
    Put(Utf8File(QStringLiteral("[Äpfel]\r\nSchlüssel = \"grün \" \r\nNumber=0x10\r\n"
                                "[Будильник]\r\nЗвук=") +
                 kForeignPath + QStringLiteral("\r\nLong=") + QString(3000, QChar(0x00FC)) +
                 QStringLiteral("\r\nPair=") + pair + QStringLiteral("\r\n")));
    IniFile ini(path);
    struct Case
    {
        QString section;
        QString key;
        QString expected;
    } cases[] = {
        {QStringLiteral("äPFEL"), QStringLiteral("SCHLÜSSEL"), QStringLiteral("grün ")},
        {QStringLiteral("БУДИЛЬНИК"), QStringLiteral("звук"), kForeignPath},
        {QStringLiteral("Будильник"), QStringLiteral("long"), QString(2047, QChar(0x00FC))},
        {QStringLiteral("Будильник"), QStringLiteral("Pair"), pair.left(2046)},
        {QStringLiteral("Apfel"), QStringLiteral("Schlüssel"), QStringLiteral("<default>")},
        {QStringLiteral("Äpfel"), QStringLiteral("Schlussel"), QStringLiteral("<default>")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, QStringLiteral("<default>")), c.expected)
            << c.section.toStdString() << "/" << c.key.toStdString();
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("äpfel"), QStringLiteral("number"), -1), 16);
    EXPECT_EQ(ini.SectionNames(),
              (QStringList{QStringLiteral("Äpfel"), QStringLiteral("Будильник")}));
    EXPECT_EQ(ini.KeyNames(QStringLiteral("ÄPFEL")),
              (QStringList{QStringLiteral("Schlüssel"), QStringLiteral("Number")}));

    // The same bytes without the mark, as Linux editors write them, are UTF-8 too.
    Put(QStringLiteral("[Äpfel]\r\nx=1\r\n").toUtf8());
    EXPECT_EQ(ini.SectionNames(), QStringList{QStringLiteral("Äpfel")});
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("äpfel")));
}

// A batch that needed UTF-8 but failed changes nothing: the file stays Windows-1251, and the
// next write to it keeps every other line byte for byte.
TEST_F(IniFileTest, FailedBatchThatNeededUtf8LeavesTheFileAsItWas)
{
    const QByteArray before = cp1251::Encode(QStringLiteral("[A]\r\nx=Подъём\r\n"));
    Put(before);
    IniFile ini(path);
    IniBatch batch;
    batch.Write(QStringLiteral("A"), QStringLiteral("SoundFile"), kForeignPath)
        .Write(QStringLiteral("A"), QStringLiteral("bad=key"), QStringLiteral("1"));
    EXPECT_THROW(ini.Apply(batch), Error);
    EXPECT_EQ(Get(), before);
    EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("X"), {}),
              QStringLiteral("Подъём"));
    ini.WriteString(QStringLiteral("A"), QStringLiteral("y"), QStringLiteral("2"));
    EXPECT_EQ(Get(), cp1251::Encode(QStringLiteral("[A]\r\nx=Подъём\r\ny=2\r\n")));
}

TEST_F(IniFileTest, EditsKeepEveryOtherLineByteForByte)
{
    const QByteArray before = "; kept comment \r\n"
                              "[A]\r\n"
                              "x = 1   \r\n"
                              "\r\n"
                              "y=\"two\"\r\n"
                              "[B]\n" // a stray LF line end is kept as it is
                              "z=3\r\n"
                              "[C]\r\n"
                              "gone=1\r\n"
                              "tail=no line end";
    Put(before);
    IniFile ini(path);
    IniBatch batch;
    batch.Write(QStringLiteral("a"), QStringLiteral("Y"), QStringLiteral("new"))
        .Write(QStringLiteral("A"), QStringLiteral("w"), QStringLiteral("added"))
        .Write(QStringLiteral("B"), QStringLiteral("z"), QStringLiteral("3"))
        .Erase(QStringLiteral("c"))
        .Write(QStringLiteral("D"), QStringLiteral("k"), QStringLiteral("v"))
        .Write(QStringLiteral("D"), QStringLiteral("k"), QStringLiteral("v2"));
    ini.Apply(batch);
    EXPECT_EQ(Get(), QByteArray("; kept comment \r\n"
                                "[A]\r\n"
                                "x = 1   \r\n"
                                "\r\n"
                                "y=new\r\n"
                                "w=added\r\n"
                                "[B]\n"
                                "z=3\r\n"
                                "[D]\r\n"
                                "k=v2\r\n"));

    // Files with LF line ends get LF for what is added.
    Put("[A]\nx=1\n");
    ini.WriteString(QStringLiteral("A"), QStringLiteral("y"), QStringLiteral("2"));
    ini.WriteString(QStringLiteral("E"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(Get(), QByteArray("[A]\nx=1\ny=2\n[E]\nk=v\n"));
}

TEST_F(IniFileTest, RefusesValuesThatWouldBreakTheFile)
{
    Put("[A]\r\nx=1\r\n");
    IniFile ini(path);
    EXPECT_THROW(ini.WriteString(QStringLiteral("A"), QStringLiteral("x"),
                                 QStringLiteral("1\r\n[B]\r\ny=2")),
                 Error);
    EXPECT_THROW(ini.WriteString(QStringLiteral("A]"), QStringLiteral("x"), QStringLiteral("1")),
                 Error);
    EXPECT_THROW(ini.WriteString(QStringLiteral("A"), QStringLiteral("x=y"), QStringLiteral("1")),
                 Error);
    EXPECT_EQ(Get(), QByteArray("[A]\r\nx=1\r\n"));
}

TEST_F(IniFileTest, SeesChangesByOtherProcessesButDoesNotReparseAnUnchangedFile)
{
    Put("[A]\r\nx=1\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("x"), {}), QStringLiteral("1"));

    Put("[A]\r\nx=22\r\n"); // another writer: size changes
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("x"), {}), QStringLiteral("22"));

    // Same size, same inode, modification time put back: the cached parse is used, which shows
    // that an unchanged file is not read again.
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    Put("[A]\r\nx=33\r\n");
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("x"), {}), QStringLiteral("22"));

    // Replaced by rename (as every writer here does): a new inode, seen at once.
    QFile::remove(path);
    Put("[A]\r\nx=44\r\n");
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("x"), {}), QStringLiteral("44"));
}

TEST_F(IniFileTest, RefusedWriteNamesTheFileAndLeavesItAsItWas)
{
    Put("[A]\r\nx=1\r\n");
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    IniFile ini(path);
    try {
        ini.WriteString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2"));
        FAIL() << "a read-only file was written";
    } catch (const FileError& e) {
        EXPECT_EQ(e.Path(), path);
        EXPECT_TRUE(e.Text().contains(path));
    }
    EXPECT_EQ(Get(), QByteArray("[A]\r\nx=1\r\n"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("x"), {}), QStringLiteral("1"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temp left";
}

TEST_F(IniFileTest, KeepsOwnerAndPermissions)
{
    Put("[A]\r\nx=1\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    IniFile ini(path);
    ini.WriteString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2"));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A writer killed at any moment leaves the old file or the new one, never a mixture. Only rounds
// whose kill landed in the middle of a write prove anything (the writer's temporary file is then
// left behind), so the test goes on until enough of them did. Under a sanitizer on a busy
// machine as few as one kill in forty lands mid-write: the bound on rounds leaves room for that.
TEST_F(IniFileTest, KilledWriterNeverLeavesAHalfWrittenFile)
{
    constexpr int kWanted = 8;
    constexpr int kMaxRounds = 1000;
    QRandomGenerator random(20261213);
    int killedMidWrite = 0;
    for (int round = 0; round < kMaxRounds && killedMidWrite < kWanted; ++round) {
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(dir.filePath(name));
        QProcess writer;
        writer.start(QStringLiteral(INI_WRITER_PATH), {path});
        ASSERT_TRUE(writer.waitForStarted(5000));
        // A loaded machine (or a sanitizer build) may take long to start the writer: the random
        // moment counts from its first write.
        QDeadlineTimer started(5000);
        while (QDir(dir.path()).isEmpty(QDir::Files | QDir::Hidden) && !started.hasExpired())
            QThread::msleep(1);
        QThread::msleep(random.bounded(100));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        writer.waitForFinished(5000);

        const QStringList temporary =
            QDir(dir.path()).entryList({QStringLiteral(".test.ini.*")}, QDir::Files | QDir::Hidden);
        if (temporary.isEmpty())
            continue; // killed between two writes: nothing was at stake
        ++killedMidWrite;
        const QByteArray content = Get();
        if (content.isEmpty())
            continue; // killed during the first write: the old state is no file at all
        IniFile ini(path);
        const int n = ini.ReadInteger(QStringLiteral("State"), QStringLiteral("n"), -1);
        ASSERT_GE(n, 0) << "round " << round;
        // Every state the writer makes is fully determined by n.
        const QByteArray filler(4096, static_cast<char>('a' + n % 26));
        QByteArray expected = "[State]\r\nn=" + QByteArray::number(n) + "\r\n";
        for (int s = 0; s < 64; ++s)
            expected += "[F" + QByteArray::number(s) + "]\r\nv=" + filler + "\r\n";
        ASSERT_EQ(content.size(), expected.size()) << "round " << round;
        ASSERT_TRUE(content == expected) << "round " << round;
    }
    EXPECT_GE(killedMidWrite, kWanted) << "too few kills landed in the middle of a write";
}

TEST_F(IniFileTest, ReadsRecordsAndTablesInOneLook)
{
    Put("[A1]\r\nx=1\r\ny= 'two' \r\n[a1]\r\nx=shadowed\r\n[A2]\r\ny=3\r\nX=4\r\n");
    IniFile ini(path);
    const auto keys = QStringList{QStringLiteral("X"), QStringLiteral("y"), QStringLiteral("z")};
    const auto record = ini.ReadKeys(QStringLiteral("a1"), keys);
    ASSERT_EQ(record.size(), 3u);
    EXPECT_EQ(record[0], QStringLiteral("1"));
    EXPECT_EQ(record[1], QStringLiteral("two"));
    EXPECT_FALSE(record[2].has_value());
    EXPECT_FALSE(ini.ReadKeys(QStringLiteral("none"), keys)[0].has_value());

    const auto table = ini.ReadTable(keys);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].section, QStringLiteral("A1"));
    EXPECT_EQ(table[1].section, QStringLiteral("A2"));
    EXPECT_EQ(table[1].values[0], QStringLiteral("4"));
    EXPECT_EQ(table[1].values[1], QStringLiteral("3"));
}

TEST_F(IniFileTest, ALoneCarriageReturnEndsNoLine)
{
    Put("[A]\r\nx=1\r\ny=2\r"); // found by the fuzzer: the last line ends in CR alone
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("y"), {}), QStringLiteral("2"));
    ini.WriteString(QStringLiteral("A"), QStringLiteral("z"), QStringLiteral("3"));
    IniFile fresh(path);
    EXPECT_EQ(fresh.ReadString(QStringLiteral("A"), QStringLiteral("y"), {}), QStringLiteral("2"));
    EXPECT_EQ(fresh.ReadString(QStringLiteral("A"), QStringLiteral("z"), {}), QStringLiteral("3"));
}
