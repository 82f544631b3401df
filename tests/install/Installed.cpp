// SPDX-License-Identifier: GPL-3.0-or-later
#include "Installed.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace quarvel {

// Runs the program and waits for it. A program that fails to start or outlives `ms` is killed and
// reported only through `err`, with `code` left at -1 and `out` empty.
ToolResult RunTool(const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& environment, int ms)
{
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(program, arguments);
    ToolResult result;
    // waitForFinished returns false both on a timeout and when the program never starts, so one
    // branch covers both cases. The kill and the short wait end a hung child before the QProcess
    // is destroyed.
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished(5000);
        result.err = QStringLiteral("%1 did not run or end: %2").arg(program, p.errorString());
        return result;
    }
    // A crash also gives -1, so the code alone does not separate a crash from a timeout; `err`
    // does.
    result.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    result.out = QString::fromUtf8(p.readAllStandardOutput());
    result.err = QString::fromUtf8(p.readAllStandardError());
    return result;
}

// A group header turns matching on only for the exact "[Desktop Entry]" line, so the same key in
// another group is never returned. The first match wins: for key "Exec" and line "Exec=quarvel %u"
// the result is "quarvel %u". A missing file or key gives an empty string.
QString DesktopValue(const QString& file, const QString& key)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    bool inGroup = false;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        if (line.startsWith(u'['))
            inGroup = line == QStringLiteral("[Desktop Entry]");
        else if (inGroup && line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    }
    return {};
}

QStringList LicenceGaps(const QString& usr)
{
    QStringList gaps;
    QFile copyright(usr + QStringLiteral("/share/doc/quarvel/copyright"));
    if (!copyright.open(QIODevice::ReadOnly))
        return {QStringLiteral("no copyright file: ") + copyright.fileName()};
    const QString text = QString::fromUtf8(copyright.readAll());
    // Paragraphs are separated by empty lines; the first is the header.
    const QStringList paragraphs = text.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    // value(0) gives an empty string for an empty file, so the header check fails instead of
    // reading past the list.
    if (!paragraphs.value(0).startsWith(
            QStringLiteral("Format: https://www.debian.org/doc/packaging-manuals/"
                           "copyright-format/1.0/\n")))
        gaps.append(QStringLiteral("not a DEP-5 header:\n") + paragraphs.value(0));
    const QStringList files =
        paragraphs.filter(QRegularExpression(QStringLiteral("^Files: \\*\n")));
    if (files.size() != 1 ||
        !files.front().contains(QRegularExpression(
            QStringLiteral("\nCopyright: (\\d{4}(-\\d{4})? )?the Кварвел developers\n"))) ||
        !files.front().endsWith(QStringLiteral("\nLicense: GPL-3.0+")))
        gaps.append(QStringLiteral("no Files: * paragraph under GPL-3.0+:\n") + text);
    // The stand-alone licence paragraph must appear once and quote both the any-later-version
    // wording and the system path to the GPL-3 text.
    const QStringList licence =
        paragraphs.filter(QRegularExpression(QStringLiteral("^License: GPL-3.0\\+\n")));
    if (licence.size() != 1 ||
        !licence.front().contains(QStringLiteral(
            " either version 3 of the License, or\n (at your option) any later version.")) ||
        !licence.front().contains(QStringLiteral("\"/usr/share/common-licenses/GPL-3\"")))
        gaps.append(QStringLiteral("no GPL-3.0+ paragraph with the standard text:\n") + text);

    QFile metainfo(usr + QStringLiteral("/share/metainfo/example.quarvel.Quarvel.metainfo.xml"));
    if (!metainfo.open(QIODevice::ReadOnly))
        return gaps << QStringLiteral("no AppStream metadata: ") + metainfo.fileName();
    QXmlStreamReader xml(&metainfo);
    QStringList licences;
    // `continue` on <component> leaves the reader inside it, so its children are visited. Every
    // other element is skipped whole, so only a project_license directly under the root component
    // counts.
    while (xml.readNextStartElement()) {
        if (xml.name() == QStringLiteral("component"))
            continue; // into the component
        if (xml.name() == QStringLiteral("project_license"))
            licences.append(xml.readElementText());
        else
            xml.skipCurrentElement();
    }
    // Exactly one project_license with that value passes. A duplicate, a different value or an XML
    // parse error fails, and the parser's error text follows the values that were found.
    if (xml.hasError() || licences != QStringList{QStringLiteral("GPL-3.0-or-later")})
        gaps.append(QStringLiteral("AppStream project_license: ") + licences.join(u' ') +
                    xml.errorString());
    return gaps;
}

// Counts pixels in the 200×80 rectangle at the bottom right. A pixel (200,150,40) counts, since
// red>170, green>120, blue<120 and red−blue=160>90; a white pixel fails on blue.
int GoldPixelsInTheClockCorner(const QImage& screen)
{
    int n = 0;
    for (int y = screen.height() - 80; y < screen.height(); ++y) {
        for (int x = screen.width() - 200; x < screen.width(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            n += c.red() > 170 && c.green() > 120 && c.blue() < 120 && c.red() - c.blue() > 90;
        }
    }
    return n;
}

// Keeps lines with the program's report prefix but drops the desktop clock's own note, so that
// note alone leaves the list empty.
QStringList ReportLines(const QString& errors)
{
    QStringList lines;
    for (const QString& line : errors.split(u'\n')) {
        if (line.startsWith(QStringLiteral("Quarvel: ")) &&
            !line.startsWith(QStringLiteral("Quarvel: the desktop clock is off")))
            lines.append(line);
    }
    return lines;
}

// Finds the window by its WM_CLASS instance in the xwininfo tree, then asks xprop for _NET_WM_ICON
// as hexadecimal 32-bit values.
std::vector<QImage> WindowIcons(const ProgramRun& run, const QString& instance)
{
    const QString tree = run.ToolText(QStringLiteral("xwininfo"),
                                      {QStringLiteral("-root"), QStringLiteral("-children")});
    // Escaping makes the instance match literally. The multiline option lets ^ anchor at each
    // listed window, and the first match is used.
    const QRegularExpression line(QStringLiteral(R"re(^\s+(0x[0-9a-f]+) .*\("%1" )re")
                                      .arg(QRegularExpression::escape(instance)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch window = line.match(tree);
    if (!window.hasMatch())
        return {};
    // "_NET_WM_ICON = 0x10, 0x10, 0xff..., ...": width, height, then the pixels, per icon.
    const QString values =
        run.ToolText(QStringLiteral("xprop"),
                     {QStringLiteral("-id"), window.captured(1), QStringLiteral("-len"),
                      QStringLiteral("1000000"), QStringLiteral("-notype"), QStringLiteral("-f"),
                      QStringLiteral("_NET_WM_ICON"), QStringLiteral("32x"),
                      QStringLiteral(" = $0+"), QStringLiteral("_NET_WM_ICON")})
            .section(u'=', 1);
    std::vector<quint32> numbers;
    for (const QString& value : values.split(u',', Qt::SkipEmptyParts))
        numbers.push_back(value.trimmed().toUInt(nullptr, 16));
    std::vector<QImage> icons;
    // Each icon is two size values followed by w*h pixels. For sizes 2,2, the next four values
    // fill the rows left to right. A bad size or a short pixel list ends the loop, and the icons
    // already read are kept.
    for (size_t at = 0; at + 2 <= numbers.size();) {
        const int w = static_cast<int>(numbers[at]);
        const int h = static_cast<int>(numbers[at + 1]);
        at += 2;
        if (w <= 0 || h <= 0 || at + static_cast<size_t>(w) * h > numbers.size())
            break;
        QImage icon(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                icon.setPixel(x, y, numbers[at++]);
        icons.push_back(icon);
    }
    return icons;
}

// Takes the second quoted string from each xwininfo line that has a parenthesised pair, in listing
// order. Duplicates are kept, and lines without the pair are skipped.
QStringList WindowClasses(const ProgramRun& run)
{
    // xwininfo lists each window as: 0x200005 "title": ("instance" "class")  geometry...
    static const QRegularExpression window(
        QStringLiteral(R"re(^\s+0x[0-9a-f]+ .*\("[^"]*" "([^"]*)"\))re"));
    QStringList classes;
    const QString list = run.ToolText(QStringLiteral("xwininfo"),
                                      {QStringLiteral("-root"), QStringLiteral("-children")});
    for (const QString& line : list.split(u'\n')) {
        const QRegularExpressionMatch m = window.match(line);
        if (m.hasMatch())
            classes.append(m.captured(1));
    }
    return classes;
}

} // namespace quarvel
