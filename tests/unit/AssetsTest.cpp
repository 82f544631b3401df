// SPDX-License-Identifier: GPL-3.0-or-later
// Checks the files the build lays into the program folder and the embedded pictures: sizes,
// alpha, decodable sounds at one loudness, Windows-1251 INI files whose values make sense.
#include "art/ArtResources.h"

#include "PrintTo.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Path of the program folder the build fills, fixed at compile time by the QUARVEL_PROGRAM_DIR
// macro, so these tests read the folder of the build that made them.
const QString programDir = QStringLiteral(QUARVEL_PROGRAM_DIR);

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, which the callers treat as a failure:
    // expectCp1251WithCyrillic asserts it is not empty, and pngColourType returns -1 for it.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Decodes Windows-1251; fails on bytes the code page leaves undefined.
bool fromCp1251(const QByteArray& bytes, QString* text)
{
    // An iconv_t of -1 means this system cannot convert between these two encodings.
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // iconv takes non-const char pointers and moves them forward as it converts, so the const
    // input is copied into a buffer it may change.
    QByteArray in = bytes;
    // A Windows-1251 byte becomes at most three UTF-8 bytes, so three times the input plus a
    // little slack is always enough; for example, 10 bytes get a 34-byte buffer.
    QByteArray out(in.size() * 3 + 4, '\0');
    char* inPtr = in.data();
    size_t inLeft = static_cast<size_t>(in.size());
    char* outPtr = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // rc of -1 is returned both for an undefined byte and for a full output buffer, and leftover
    // input means conversion stopped early; in either case text keeps its old value.
    if (rc == static_cast<size_t>(-1) || inLeft != 0)
        return false;
    // outLeft is the part of the buffer the conversion did not use, so cutting it off leaves
    // exactly the UTF-8 that was written.
    out.resize(out.size() - static_cast<qsizetype>(outLeft));
    *text = QString::fromUtf8(out);
    return true;
}

// A text that is Windows-1251 and not UTF-8: Cyrillic letters are single bytes >= 0xC0.
void expectCp1251WithCyrillic(const QString& path, QString* text)
{
    // A failed ASSERT here returns from this helper only; the calling test goes on with whatever
    // text holds, though gtest has already recorded the failure.
    const QByteArray bytes = readAll(path);
    ASSERT_FALSE(bytes.isEmpty()) << path.toStdString();
    ASSERT_TRUE(fromCp1251(bytes, text)) << path.toStdString();
    // The Cyrillic check runs on the decoded text, so it passes only when the bytes decoded as
    // Windows-1251 letters.
    EXPECT_TRUE(text->contains(QRegularExpression("[А-Яа-я]"))) << path.toStdString();
    // This check runs on the raw bytes, before any decoding.
    EXPECT_FALSE(bytes.contains("\xD0\x90") || bytes.contains("\xD0\xBE"))
        << path.toStdString() << " looks like UTF-8";
}

using Sections = QList<std::pair<QString, QMap<QString, QString>>>;

// Reads INI text into sections kept in file order. A trimmed "[name]" line opens a section. A line
// with '=' adds a key and value split at the first '=', so "a=b=c" gives key "a" and value "b=c".
// Lines before the first section and all other lines are dropped. A repeated key keeps its last
// value, and a repeated section name becomes a second entry. trimmed() removes the '\r' of Windows
// line ends.
Sections parseIni(const QString& text)
{
    Sections sections;
    for (const QString& raw : text.split('\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith('[') && line.endsWith(']'))
            sections.append({line.mid(1, line.size() - 2), {}});
        else if (line.contains('=') && !sections.isEmpty())
            sections.last().second.insert(line.section('=', 0, 0).trimmed(),
                                          line.section('=', 1).trimmed());
    }
    return sections;
}

// Colour type byte of a PNG's header: 6 is colour with alpha.
int pngColourType(const QByteArray& png)
{
    // The signature takes 8 bytes, the IHDR length and type 8 more, then width and height 4 each
    // and bit depth 1. That puts the colour type at offset 25, so a file must have at least 26
    // bytes to hold it.
    if (!png.startsWith("\x89PNG\r\n\x1a\n") || png.size() < 26)
        return -1;
    // Cast to unsigned so a byte above 127 is not read as a negative number.
    return static_cast<unsigned char>(png[25]);
}

// ---- embedded pictures ----

struct Picture
{
    QString name;
    int width;
    int height;
};

// Lists every embedded picture with the size it must have. The app icon comes in seven square
// sizes. Alarm icons are 32x32, named by a two-digit zero-padded number: number 5 gives
// "icons/alarm_05".
std::vector<Picture> pictures()
{
    std::vector<Picture> list{{"icons/dropdown_arrow", 32, 9}, {"icons/sound_item", 16, 16},
                              {"buttons/at", 16, 16},          {"buttons/play", 16, 16},
                              {"buttons/stop", 16, 16},        {"buttons/open_sound", 16, 16},
                              {"buttons/open_file", 16, 16},   {"window/edit", 25, 23},
                              {"window/close", 25, 23},        {"window/remind_dropdown", 9, 9},
                              {"menu/options", 40, 40},        {"menu/alarms", 40, 40},
                              {"menu/skins", 40, 40},          {"headers/options", 48, 48},
                              {"headers/skins", 48, 48},       {"headers/alarms", 48, 48},
                              {"headers/about", 48, 48},       {"tabs/date_0", 94, 17},
                              {"tabs/date_1", 94, 17},         {"tabs/zone_0", 100, 17},
                              {"tabs/zone_1", 100, 17},        {"tabs/sync_0", 95, 17},
                              {"tabs/sync_1", 95, 17},         {"about/about", 431, 248},
                              {"app/tray_16", 16, 16}};
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        list.push_back({QString("app/quarvel_%1").arg(size), size, size});
    for (int i = 0; i < quarvel::alarmIconCount; ++i)
        list.push_back({QString("icons/alarm_%1").arg(i, 2, 10, QChar('0')), 32, 32});
    return list;
}

TEST(ArtResources, EveryPictureHasItsSizeAndAnAlphaChannel)
{
    for (const Picture& picture : pictures()) {
        // Paths beginning ":/" point into Qt's resource system, so these pictures are checked as
        // compiled into the program, not as files in the program folder.
        const QString path = ":/art/" + picture.name + ".png";
        SCOPED_TRACE(path.toStdString());
        // The raw header is checked before decoding: colour type 6 means the file itself stores an
        // alpha channel.
        EXPECT_EQ(pngColourType(readAll(path)), 6);
        const QImage image(path);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), picture.width);
        EXPECT_EQ(image.height(), picture.height);
        EXPECT_TRUE(image.hasAlphaChannel());
    }
}

// The active tabs' white captions stand clear of the rounded corners: none is cut.
TEST(ArtResources, TabCaptionsFitTheirTabs)
{
    for (const char* tab : {"date", "zone", "sync"}) {
        SCOPED_TRACE(tab);
        // Converted to ARGB32 so qAlpha and qGray read pixels the same way, whatever format the
        // file decodes to.
        const QImage image =
            QImage(QString(":/art/tabs/%1_1.png").arg(tab)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull());
        // left starts past the last column and right before the first, so the first caption pixel
        // found sets both; right stays -1 when no pixel qualifies.
        int left = image.width();
        int right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255 && qGray(image.pixel(x, y)) > 200) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, 0) << "no caption";
        // The corners are rounded with a radius of 4 pixels.
        EXPECT_GE(left, 4);
        // With a radius of 4 the last four columns belong to the corner, so the rightmost allowed
        // column is width - 5; for the 94-pixel date tab that is column 89.
        EXPECT_LE(right, image.width() - 5);
    }
}

// Loads the icon for a number as ARGB32 through quarvel::alarmIconResource, so a wrong mapping
// shows up as a missing or duplicate icon.
QImage icon(int number)
{
    return QImage(quarvel::alarmIconResource(number)).convertToFormat(QImage::Format_ARGB32);
}

// Mean difference of two icons over colour and alpha, 0..255.
double difference(const QImage& a, const QImage& b)
{
    double sum = 0;
    // The loops read a fixed 32x32 area, the size the first test requires of every alarm icon.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
        }
    // 32 * 32 pixels times 4 channels gives 4096 values, so this is the mean change per channel.
    // Two icons that differ by one fully changed channel on a quarter of their pixels score 256 *
    // 255 / 4096, about 16.
    return sum / (32 * 32 * 4);
}

TEST(ArtResources, AlarmIconsAreDrawnOnTransparencyAndAllDiffer)
{
    std::vector<QImage> icons;
    for (int i = 0; i < quarvel::alarmIconCount; ++i) {
        icons.push_back(icon(i));
        // Counts fully opaque and fully clear pixels out of 1024; partly transparent edge pixels
        // count as neither.
        int opaque = 0, clear = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const int alpha = qAlpha(icons.back().pixel(x, y));
                opaque += alpha == 255;
                clear += alpha == 0;
            }
        EXPECT_GT(opaque, 150) << "icon " << i << " is too faint";
        EXPECT_GT(clear, 100) << "icon " << i << " fills its square";
    }
    // Each unordered pair is compared once, because j starts after i.
    for (int i = 0; i < quarvel::alarmIconCount; ++i)
        for (int j = i + 1; j < quarvel::alarmIconCount; ++j)
            EXPECT_GT(difference(icons[static_cast<size_t>(i)], icons[static_cast<size_t>(j)]), 8.0)
                << "icons " << i << " and " << j << " look alike";
}

TEST(ArtResources, IconNumbersOutsideTheListFallBackToTheFirstIcon)
{
    // Numbers up to 32 map to their own two-digit file; 33 and negative numbers both map to
    // alarm_00.
    EXPECT_EQ(quarvel::alarmIconResource(5), ":/art/icons/alarm_05.png");
    EXPECT_EQ(quarvel::alarmIconResource(32), ":/art/icons/alarm_32.png");
    EXPECT_EQ(quarvel::alarmIconResource(33), ":/art/icons/alarm_00.png");
    EXPECT_EQ(quarvel::alarmIconResource(-1), ":/art/icons/alarm_00.png");
}

// ---- sounds ----

class Sounds : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The dummy driver lets SDL open audio without a sound device, so the suite runs on
        // machines that have none.
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
        // The result is not checked here; whether MP3 files load is checked for each file through
        // Mix_LoadMUS and the decode.
        Mix_Init(MIX_INIT_MP3);
        // Audio is opened as mono 16-bit at 44100 Hz. Mix_LoadWAV converts each file to this
        // format. decode() and loudnessDb() rely on that when they read abuf as single int16
        // samples at 44100 per second.
        ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16SYS, 1, 1024), 0) << Mix_GetError();
    }
    static void TearDownTestSuite()
    {
        Mix_CloseAudio();
        Mix_Quit();
        SDL_Quit();
    }
};

struct Decoded
{
    std::vector<int16_t> samples;
    // This holds only because audio was opened mono at 44100 Hz: one int16 per frame, so 88200
    // samples are 2.0 seconds.
    double seconds() const { return static_cast<double>(samples.size()) / 44100; }
};

Decoded decode(const QString& path)
{
    // The chunk is freed when it goes out of scope. A file that fails to load gives a null chunk
    // and an empty result, which callers treat as a failure; Mix_GetError then says why.
    std::unique_ptr<Mix_Chunk, decltype(&Mix_FreeChunk)> chunk(
        Mix_LoadWAV(path.toUtf8().constData()), Mix_FreeChunk);
    Decoded out;
    if (chunk) {
        const auto* data = reinterpret_cast<const int16_t*>(chunk->abuf);
        // alen counts bytes, so halving it gives the number of 16-bit samples.
        out.samples.assign(data, data + chunk->alen / 2);
    }
    return out;
}

// Loudness as the generator measures it: the highest RMS of a 100 ms window, in dBFS.
double loudnessDb(const std::vector<int16_t>& s)
{
    // 4410 samples are 100 ms at 44100 Hz, and each window starts 50 ms after the last, so every
    // sample falls in one or two windows.
    const size_t window = 4410, hop = 2205;
    double best = 0;
    for (size_t start = 0; start + window <= s.size(); start += hop) {
        double sum = 0;
        for (size_t i = start; i < start + window; ++i)
            sum += static_cast<double>(s[i]) * s[i];
        // The RMS is divided by 32768, full scale. A constant signal at half scale gives 0.5, and
        // 20 * log10(0.5) is about -6 dBFS.
        best = std::max(best, std::sqrt(sum / window) / 32768);
    }
    // A sound shorter than one window leaves best at 0, and log10(0) is minus infinity, which
    // fails the loudness checks.
    return 20 * std::log10(best);
}

struct SoundFile
{
    const char* name;
    bool mp3;
};

// Each name is a file under Sounds in the program folder; mp3 chooses the MPEG header check and
// the Mix_LoadMUS type check.
const SoundFile soundFiles[] = {
    {"Chime.wav", false},  {"Bell.wav", false},    {"Digital.wav", false}, {"Rising.mp3", true},
    {"Marimba.mp3", true}, {"Fanfare.wav", false}, {"TickTock.wav", false}};

TEST_F(Sounds, EachDecodesAsItsFormatLastsOneToFiveSecondsAndNeitherClipsNorClicks)
{
    for (const SoundFile& file : soundFiles) {
        const QString path = programDir + "/Sounds/" + file.name;
        SCOPED_TRACE(path.toStdString());
        // Only the first 12 bytes are needed: the RIFF tag with the WAVE tag at offset 8, or an
        // ID3 tag or MPEG frame sync at the start.
        const QByteArray head = readAll(path).left(12);
        if (file.mp3) {
            // An MP3 starts either with an ID3 tag or directly with a frame whose first 11 bits
            // are set: 0xFF, then the top three bits of the next byte.
            EXPECT_TRUE(head.startsWith("ID3") ||
                        (static_cast<unsigned char>(head[0]) == 0xFF &&
                         (static_cast<unsigned char>(head[1]) & 0xE0) == 0xE0));
            std::unique_ptr<Mix_Music, decltype(&Mix_FreeMusic)> music(
                Mix_LoadMUS(path.toUtf8().constData()), Mix_FreeMusic);
            ASSERT_TRUE(music) << Mix_GetError();
            // Confirms that SDL_mixer takes the file as MP3 music, not as some other format.
            EXPECT_EQ(Mix_GetMusicType(music.get()), MUS_MP3);
        } else {
            EXPECT_TRUE(head.startsWith("RIFF") && head.mid(8, 4) == "WAVE");
        }
        const Decoded sound = decode(path);
        ASSERT_FALSE(sound.samples.empty()) << Mix_GetError();
        EXPECT_GE(sound.seconds(), 1.0);
        EXPECT_LE(sound.seconds(), 5.2); // an MP3 carries some padding
        // The peak is an int so that the absolute value of -32768 does not overflow int16.
        int peak = 0;
        for (int16_t v : sound.samples)
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        // 32000 leaves a margin below the int16 limit of 32767.
        EXPECT_LT(peak, 32000) << "clips";
        // A first or last sample far from zero makes an audible step when playback starts or
        // stops; 200 is under 1% of full scale.
        EXPECT_LT(std::abs(sound.samples.front()), 200) << "clicks at the start";
        EXPECT_LT(std::abs(sound.samples.back()), 200) << "clicks at the end";
    }
}

TEST_F(Sounds, AllHaveOneLoudness)
{
    std::vector<double> levels;
    for (const SoundFile& file : soundFiles)
        levels.push_back(loudnessDb(decode(programDir + "/Sounds/" + file.name).samples));
    // minmax_element returns iterators to the lowest and highest level; the list is never empty
    // because soundFiles has seven entries.
    const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
    EXPECT_LT(*high - *low, 1.5) << "quietest " << *low << " dBFS, loudest " << *high << " dBFS";
    // The floor of -24 dBFS stops all the files from being equally quiet, which the spread check
    // alone would allow.
    EXPECT_GT(*low, -24.0);
}

TEST_F(Sounds, ChimeIsOneStrikeOfAboutTwoSeconds)
{
    const Decoded chime = decode(programDir + "/Sounds/Chime.wav");
    EXPECT_NEAR(chime.seconds(), 2.0, 0.5);
    // One strike: loudest at the start and dying away, never struck again.
    auto peakOf = [&chime](double from, double to) {
        int peak = 0;
        // Turns the seconds [from, to) into sample indices, stopping at the end of the sound, so
        // the last slice may be short or empty.
        for (size_t i = static_cast<size_t>(from * 44100);
             i < static_cast<size_t>(to * 44100) && i < chime.samples.size(); ++i)
            peak = std::max(peak, std::abs(static_cast<int>(chime.samples[i])));
        return peak;
    };
    // Each 0.2 s slice must peak no higher than the one before it. For example, 0.4 to 0.6 s is
    // checked against 0.2 to 0.4 s, so a second strike anywhere raises a peak and fails.
    int previous = peakOf(0, 0.2);
    // Slices continue only while a whole 0.2 s still fits, so a shorter remainder at the end is
    // not checked.
    for (double t = 0.2; t + 0.2 <= chime.seconds(); t += 0.2) {
        const int peak = peakOf(t, t + 0.2);
        EXPECT_LE(peak, previous) << "at " << t << " s";
        previous = peak;
    }
}

// ---- zone table ----

double parseOffsetText(const QString& text)
{
    // Needs exactly two digits for hours and for minutes, with an optional sign. "+05:30" gives
    // 5.5 and "-03:30" gives -3.5; "5:30" does not match.
    static const QRegularExpression form(R"(^([+-]?)(\d\d):(\d\d)$)");
    const auto match = form.match(text);
    // NaN compares unequal to everything, so a malformed GMT text fails every EXPECT_EQ that uses
    // it.
    if (!match.hasMatch())
        return NAN;
    const double hours = match.captured(2).toInt() + match.captured(3).toInt() / 60.0;
    return match.captured(1) == "-" ? -hours : hours;
}

TEST(ZoneTable, HasAboutEightyZonesInOffsetOrderWithLondonAtIndex26)
{
    QString text;
    // If the helper stops early on a failed assert, text stays empty, and the size asserts below
    // end the test.
    expectCp1251WithCyrillic(programDir + "/TimeZones.ini", &text);
    const Sections zones = parseIni(text);
    ASSERT_GE(zones.size(), 70);
    ASSERT_LE(zones.size(), 110);
    // parseIni keeps sections in file order, so index 26 is the 27th section of the file.
    EXPECT_TRUE(zones[26].first.contains(QString::fromUtf8("Лондон")));
    EXPECT_EQ(zones[26].second.value("GmtWinter"), "0");
    EXPECT_EQ(parseOffsetText(zones[26].second.value("GMT")), 0.0);
    // -99 lies below any valid offset, so the first zone always passes the order check.
    double previous = -99;
    QStringList names;
    bool fractional = false;
    for (const auto& [name, keys] : zones) {
        SCOPED_TRACE(name.toStdString());
        bool okWinter = false, okSummer = false;
        const double winter = keys.value("GmtWinter").toDouble(&okWinter);
        const double summer = keys.value("GmtSummer").toDouble(&okSummer);
        // Both values must be plain numbers such as "-3.5"; text in the "+05:30" form does not
        // parse.
        ASSERT_TRUE(okWinter && okSummer);
        EXPECT_GE(std::min(winter, summer), -12);
        EXPECT_LE(std::max(winter, summer), 14);
        // A zone's clock changes by at most one hour between seasons.
        EXPECT_LE(std::fabs(winter - summer), 1.0);
        // The list shows the zone's standard time: for northern zones the winter value, for
        // southern ones (whose January is their summer) the lower of the two.
        const double shown = parseOffsetText(keys.value("GMT"));
        EXPECT_EQ(shown, std::min(winter, summer)) << keys.value("GMT").toStdString();
        if (winter <= summer) {
            EXPECT_EQ(shown, winter);
        }
        // Equal offsets may follow each other; only a decrease fails.
        EXPECT_GE(shown, previous) << "out of offset order";
        previous = shown;
        // Requires at least one zone with a half-hour or three-quarter-hour offset. 5.5 and 5.75
        // are exact in binary, so == is reliable.
        fractional |= winter == 5.5 || winter == 5.75;
        // names grows as each zone passes, so every name is checked against all the names before
        // it.
        EXPECT_FALSE(names.contains(name)) << "duplicate";
        names.append(name);
    }
    EXPECT_TRUE(fractional);
    // Compared as text: the list must begin at -12 and end at 14.
    EXPECT_EQ(zones.front().second.value("GmtWinter"), "-12");
    EXPECT_EQ(zones.back().second.value("GmtWinter"), "14");
}

// ---- calendar skins ----

const QStringList calendarKeys{
    "FontDay",     "FontMonth",      "FontWeek",    "FontNWeek",   "MonthAlign",   "SizeDay",
    "SizeMonth",   "SizeWeek",       "SizeNWeek",   "StyleDay",    "StyleMonth",   "StyleWeek",
    "StyleNWeek",  "ColorDay",       "ColorDay2",   "ColorDisDay", "ColorDisDay2", "ColorMonth",
    "ColorMonth2", "ColorToday",     "ColorToday2", "ColorWeek",   "ColorWeek2",   "ColorNWeek",
    "ColorNWeek2", "CurBorderColor", "CurColor",    "CurWidth",    "CurHeight",    "CurHorOff",
    "CurVerOff",   "MonthX",         "MonthY",      "WeekX",       "WeekY",        "WeekNX",
    "WeekNY",      "DayX",           "DayY",        "DayIncX",     "DayIncY",      "WeekInc",
    "WeekNInc"};

// The parameter is the name of a skin folder under Calendars; the three shipped skins are
// instantiated below.
class CalendarSkin : public ::testing::TestWithParam<const char*>
{
};

TEST_P(CalendarSkin, PictureHasRealAlphaAndConfigPlacesEverythingOnIt)
{
    const QString folder = programDir + "/Calendars/" + GetParam();
    // The header is checked as for the embedded pictures: colour type 6 means the file stores
    // alpha.
    EXPECT_EQ(pngColourType(readAll(folder + "/calendar.png")), 6);
    const QImage picture = QImage(folder + "/calendar.png").convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(picture.isNull());
    const int w = picture.width(), h = picture.height();
    // Rounded corners and a soft shadow: clear corners, partial alpha, an opaque middle.
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        EXPECT_EQ(qAlpha(picture.pixel(corner)), 0);
    // The middle must be opaque; with clear corners and many partly transparent pixels, this shows
    // a soft-edged picture rather than a hard-edged one.
    EXPECT_EQ(qAlpha(picture.pixel(w / 2, h / 2)), 255);
    // Counts pixels with alpha strictly between 0 and 255; shadows and smoothed corners add to it.
    int partial = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            partial += qAlpha(picture.pixel(x, y)) > 0 && qAlpha(picture.pixel(x, y)) < 255;
    EXPECT_GT(partial, 500);

    QString text;
    expectCp1251WithCyrillic(folder + "/config.ini", &text);
    const Sections sections = parseIni(text);
    // A skin description must hold exactly one section, "[calendar]", containing all the keys.
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(sections[0].first, "calendar");
    const auto& keys = sections[0].second;
    // Reads a key as an int. A missing or non-numeric value records a failure and gives 0, so the
    // later checks still run.
    auto number = [&keys](const QString& key) {
        bool ok = false;
        const int value = keys.value(key).toInt(&ok);
        EXPECT_TRUE(ok) << key.toStdString() << "=" << keys.value(key).toStdString();
        return value;
    };
    for (const QString& key : calendarKeys)
        EXPECT_TRUE(keys.contains(key)) << key.toStdString();
    // The alignment must be one of the lower-case letters l, c or r.
    EXPECT_TRUE(QStringList({"l", "c", "r"}).contains(keys.value("MonthAlign")));
    // The filter matches keys that start or end with "Color", so CurBorderColor and CurColor are
    // checked along with the Color keys.
    for (const QString& key : calendarKeys.filter(QRegularExpression("^Color|Color$"))) {
        const int colour = number(key);
        // -1 means no colour, as in the month drawing, where -1 leaves a copy out; any other value
        // must fit in 24 bits.
        EXPECT_TRUE(colour >= -1 && colour <= 0xFFFFFF) << key.toStdString();
    }
    // Day numbers need a main colour, and today must look different from the other days.
    EXPECT_NE(number("ColorDay"), -1);
    EXPECT_NE(number("ColorToday"), number("ColorDay"));

    // The whole six-week grid, the weekday names and the week numbers lie on the opaque body.
    const int lastX = number("DayX") + 6 * number("DayIncX"),
              lastY = number("DayY") + 5 * number("DayIncY");
    // The last day cell lies 6 columns and 5 rows past the first; DayX 46 with DayIncX 29 puts it
    // at x 220. Adding 16 and 14 reaches the far corner of a two-digit number in that cell, and
    // adding 14 past the last weekday name does the same for that name.
    for (const QPoint point :
         {QPoint(number("DayX"), number("DayY")), QPoint(lastX + 16, lastY + 14),
          QPoint(number("WeekX"), number("WeekY")),
          QPoint(number("WeekX") + 6 * number("WeekInc") + 14, number("WeekY")),
          QPoint(number("WeekNX"), number("WeekNY") + 5 * number("WeekNInc"))})
        EXPECT_EQ(qAlpha(picture.pixel(point)), 255) << point.x() << "," << point.y();

    // Each button area is inside the picture, apart from the others and the grid, and over a
    // drawn button: opaque, with a glyph that varies the colours inside it.
    std::vector<QRect> areas;
    for (const QString button : {"ButBack", "ButForw", "ButCenter", "ButClose"}) {
        SCOPED_TRACE(button.toStdString());
        // Right and Bottom are used as width and height: Left 245, Top 20, Right 17, Bottom 17
        // covers columns 245 to 261.
        const QRect area(number(button + ".Left"), number(button + ".Top"),
                         number(button + ".Right"), number(button + ".Bottom"));
        // Asserted because the loop below reads every pixel of the area, so the area must lie
        // inside the picture.
        ASSERT_TRUE(QRect(0, 0, w, h).contains(area));
        EXPECT_GE(area.width(), 16);
        EXPECT_GE(area.height(), 16);
        EXPECT_EQ(qAlpha(picture.pixel(area.center())), 255);
        // Brightness is R+G+B, from 0 to 765; a spread above 150 means something is drawn on the
        // button, not just a flat fill.
        int darkest = 255 * 3, lightest = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb p = picture.pixel(x, y);
                darkest = std::min(darkest, qRed(p) + qGreen(p) + qBlue(p));
                lightest = std::max(lightest, qRed(p) + qGreen(p) + qBlue(p));
            }
        EXPECT_GT(lightest - darkest, 150) << "no button drawn there";
        // This rectangle reaches from the first day cell to the far corner of the last one, the
        // same extent checked as opaque above.
        EXPECT_FALSE(
            area.intersects(QRect(number("DayX"), number("DayY"), lastX + 16 - number("DayX"),
                                  lastY + 14 - number("DayY"))));
        // areas holds the buttons already checked, so each pair of buttons is tested once.
        for (const QRect& other : areas)
            EXPECT_FALSE(area.intersects(other));
        areas.push_back(area);
    }
}

// Each name gives one run of the test above, under the prefix Shipped.
INSTANTIATE_TEST_SUITE_P(Shipped, CalendarSkin, ::testing::Values("Vista2", "Dark", "Paper"));

// ---- help file ----

TEST(HelpFile, IsARussianGuideInWindows1251WithWindowsLineEnds)
{
    QString text;
    expectCp1251WithCyrillic(programDir + "/Readme.txt", &text);
    // Every '\n' must belong to a "\r\n", so no line ends with a bare LF; decoding keeps the '\r'
    // characters.
    EXPECT_EQ(text.count("\r\n"), text.count('\n'));
    // The topics are UTF-8 literals turned into QString by fromUtf8 and searched for in the
    // decoded text.
    for (const char* topic : {"будильник", "Раз в неделю", "Напомнить снова", "Sounds",
                              "Выключение", "Действие при щелчке", "Синхронизация", "Календарь",
                              "alarms.ini", "резервную копию", "Восстановить"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(topic))) << topic;
}

} // namespace
