// Built from the alarm engine alone, linked with --no-as-needed: every library the engine drags
// into a program is loaded here, used or not.
#include <gtest/gtest.h>

#include <link.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> LoadedObjects()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    return names;
}

} // namespace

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
