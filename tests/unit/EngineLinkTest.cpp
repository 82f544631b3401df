// SPDX-License-Identifier: GPL-3.0-or-later
// Built from the alarm engine alone, linked with --no-as-needed: every library the engine drags
// into a program is loaded here, used or not. And the engine's folder holds the engine alone,
// so that nothing built beside it (a page, a model for a view, a form) escapes that check.
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "LoadedObjects.h"

#include <string>
#include <vector>

TEST(AlarmEngineLinks, NoSoundMixerDisplayOrBusLibrary)
{
    const std::vector<std::string> loaded = LoadedObjects();
    ASSERT_GT(loaded.size(), 2u);
    for (const char* foreign : {"libSDL2", "libasound", "libxcb", "libdbus", "libQt6DBus",
                                "libQt6Gui", "libQt6Widgets"}) {
        for (const std::string& name : loaded)
            EXPECT_EQ(name.find(foreign), std::string::npos) << name;
    }
}

// Every file of src/alarms is a source of the engine library, which is built without Qt Gui or
// Qt Widgets: a widget placed in the folder either fails to build there or shows up here.
TEST(AlarmEngineFolder, HoldsOnlyTheEngineLibrarysSources)
{
    QStringList sources;
    for (const QString& source : QString::fromUtf8(ENGINE_SOURCES).split(QLatin1Char('|')))
        sources.append(QFileInfo(source).fileName());
    const QStringList files =
        QDir(QStringLiteral(ENGINE_FOLDER)).entryList(QDir::Files | QDir::NoDotAndDotDot);
    ASSERT_TRUE(files.contains(QStringLiteral("AlarmEngine.cpp"))) << ENGINE_FOLDER;
    for (const QString& file : files) {
        if (file == QLatin1String("CMakeLists.txt"))
            continue;
        EXPECT_TRUE(sources.contains(file)) << file.toStdString() << " is not the engine's";
    }
}
