// SPDX-License-Identifier: GPL-3.0-or-later
// Makes the program's pictures, sounds, calendar skins, zone table and help file.
// Run by the build on the offscreen platform; same input, same bytes.
#include "Art.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <stdexcept>

using namespace quarvel::art;

namespace {

// Missing parent folders are created first. A failed open or a short write throws, and main's
// catch turns that into exit code 1.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Converts to straight ARGB32 from the premultiplied format that blank gives, before saving.
void writePng(const QString& path, const QImage& image)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG"))
        throw std::runtime_error("cannot write " + path.toStdString());
}

void writeArt(const QString& dir)
{
    for (int i = 0; i < alarmIconCount; ++i)
        writePng(dir + QString("/icons/alarm_%1.png").arg(i, 2, 10, QChar('0')), alarmIcon(i));
    writePng(dir + "/icons/dropdown_arrow.png", dropDownArrow());
    writePng(dir + "/icons/sound_item.png", soundItemIcon());
    for (const QString name : {"at", "play", "stop", "open_sound", "open_file"})
        writePng(dir + "/buttons/" + name + ".png", buttonGlyph(name));
    writePng(dir + "/window/edit.png", captionButton("edit"));
    writePng(dir + "/window/close.png", captionButton("close"));
    writePng(dir + "/window/remind_dropdown.png", remindDropDown());
    for (const QString page : {"options", "alarms", "skins"})
        writePng(dir + "/menu/" + page + ".png", menuGlyph(page));
    for (const QString page : {"options", "skins", "alarms", "about"})
        writePng(dir + "/headers/" + page + ".png", pageHeader(page));
    // Each tab gets two files, with suffix 0 for inactive and 1 for active, for example
    // tabs/zone_1.png.
    for (const QString tab : {"date", "zone", "sync"})
        for (int active : {0, 1})
            writePng(dir + QString("/tabs/%1_%2.png").arg(tab).arg(active),
                     tabPicture(tab, active != 0));
    writePng(dir + "/about/about.png", aboutPicture());
    for (int size : appIconSizes)
        writePng(dir + QString("/app/quarvel_%1.png").arg(size), appIcon(size));
    writePng(dir + "/app/tray_16.png", trayIcon());
}

// The icon theme's folders: <size>x<size>/apps/<name>.png and scalable/apps/<name>.svg.
void writeHicolor(const QString& dir, const QString& name)
{
    // The theme gets the same sizes and pictures as the app folder in writeArt, plus the SVG.
    for (int size : appIconSizes)
        writePng(dir + QString("/%1x%1/apps/%2.png").arg(size).arg(name), appIcon(size));
    writeFile(dir + "/scalable/apps/" + name + ".svg", appIconSvg());
}

QByteArray readme(const QString& source)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + source.toStdString());
    QString text = QString::fromUtf8(file.readAll());
    // Line ends are first all made LF so that existing CRLF pairs do not become CR CR LF; then
    // every LF becomes CRLF.
    text.replace("\r\n", "\n");
    text.replace("\n", "\r\n");
    // Windows-1251 encoding throws on any character it lacks, which fails the whole run instead of
    // writing a replacement.
    return toCp1251(text);
}

void writeProgram(const QString& dir, const QString& mp3Source, const QString& readmeSource)
{
    for (const Sound& sound : sounds()) {
        // Sounds flagged mp3 go as WAV into the mp3 source folder; all the others go straight into
        // Sounds.
        const QString folder = sound.mp3 ? mp3Source : dir + "/Sounds";
        writeFile(folder + "/" + sound.name + ".wav", wavFile(sound.samples));
    }
    // Each calendar skin gets its own folder holding the picture and its config.ini.
    for (const CalendarSkin& skin : calendarSkins()) {
        const QString folder = dir + "/Calendars/" + skin.name;
        writePng(folder + "/calendar.png", calendarPicture(skin));
        writeFile(folder + "/config.ini", calendarConfig(skin));
    }
    for (const ClockSkinArt& skin : clockSkins())
        writeClockSkin(dir + "/skins/" + skin.name, skin);
    writeFile(dir + "/TimeZones.ini", timeZonesIni());
    writeFile(dir + "/Readme.txt", readme(readmeSource));
}

// Peak level of every 100 ms, in dBFS, to check each sound's shape without a loudspeaker.
void printEnvelopes()
{
    for (const Sound& sound : sounds()) {
        std::printf("%-9s %.2f s:", sound.name.toUtf8().constData(),
                    static_cast<double>(sound.samples.size()) / sampleRate);
        // Windows of sampleRate/10 samples; the last one may be shorter. A peak of 0.5 prints -6
        // (20 × log10 0.5 = -6.02), and a silent window prints -99 instead of the log of zero.
        const size_t step = sampleRate / 10;
        for (size_t start = 0; start < sound.samples.size(); start += step) {
            float peak = 0;
            for (size_t i = start; i < std::min(sound.samples.size(), start + step); ++i)
                peak = std::max(peak, std::fabs(sound.samples[i]));
            std::printf(" %d",
                        peak > 0 ? static_cast<int>(std::lround(20 * std::log10(peak))) : -99);
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    // A GUI application object comes before any painting or font use.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Makes Quarvel's artwork, sounds, skins and tables.");
    parser.addHelpOption();
    const QCommandLineOption art("art", "Folder for the pictures the windows embed.", "dir");
    const QCommandLineOption program("program", "Program folder: sounds, skins, tables.", "dir");
    const QCommandLineOption mp3("mp3-source", "Folder for the WAVs to encode as MP3.", "dir");
    const QCommandLineOption readmeSource("readme", "UTF-8 source of Readme.txt.", "file");
    const QCommandLineOption sheet("sheet", "Write the contact sheet to this PNG.", "file");
    const QCommandLineOption overlays("overlays", "Folder for calendar skin overlays.", "dir");
    const QCommandLineOption clockSheetFile("clock-sheet", "Write the clock skins' sheet here.",
                                            "file");
    const QCommandLineOption hicolor("hicolor", "Folder for the icon theme's sizes.", "dir");
    const QCommandLineOption iconName("icon-name", "Name of the icon in the theme.", "name");
    const QCommandLineOption iconSheetFile("icon-sheet", "Write the icon sizes' sheet here.",
                                           "file");
    const QCommandLineOption envelope("envelope", "Print each sound's peak per 100 ms.");
    parser.addOptions({art, program, mp3, readmeSource, sheet, overlays, clockSheetFile, hicolor,
                       iconName, iconSheetFile, envelope});
    parser.process(app);
    // The options are independent and run in this fixed order, and several may be given in one
    // call. The first exception stops the rest and makes the exit code 1.
    try {
        if (parser.isSet(art))
            writeArt(parser.value(art));
        if (parser.isSet(program)) {
            // Both folders must be given; the check comes before anything under --program is
            // written.
            if (!parser.isSet(mp3) || !parser.isSet(readmeSource))
                throw std::runtime_error("--program needs --mp3-source and --readme");
            writeProgram(parser.value(program), parser.value(mp3), parser.value(readmeSource));
        }
        // Each overlay is made from a freshly drawn calendar picture of its skin.
        if (parser.isSet(overlays))
            for (const CalendarSkin& skin : calendarSkins())
                writePng(parser.value(overlays) + "/" + skin.name + ".png",
                         calendarOverlay(skin, calendarPicture(skin)));
        if (parser.isSet(sheet))
            writePng(parser.value(sheet), contactSheet(calendarSkins()));
        if (parser.isSet(clockSheetFile))
            writePng(parser.value(clockSheetFile), clockSheet());
        if (parser.isSet(hicolor)) {
            // The icon name decides every file name in the theme, so it must be given.
            if (!parser.isSet(iconName))
                throw std::runtime_error("--hicolor needs --icon-name");
            writeHicolor(parser.value(hicolor), parser.value(iconName));
        }
        if (parser.isSet(iconSheetFile))
            writePng(parser.value(iconSheetFile), iconSheet());
        if (parser.isSet(envelope))
            printEnvelopes();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quarvel_artgen: %s\n", error.what());
        return 1;
    }
    return 0;
}
