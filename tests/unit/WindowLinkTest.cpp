// SPDX-License-Identifier: GPL-3.0-or-later
// Built from the windows' libraries alone (the main window and all it shows), linked with
// --no-as-needed: the windows use the desktop through Qt and xcb, never the sound mixer or the
// other Linux services, which the program wires in at start-up.
#include <gtest/gtest.h>

#include "LoadedObjects.h"

#include <string>
#include <vector>

TEST(WindowLinks, NoSoundMixerOrOtherLinuxServiceLibrary)
{
    const std::vector<std::string> loaded = LoadedObjects();
    ASSERT_GT(loaded.size(), 2u);
    for (const char* foreign : {"libSDL2", "libasound", "libxcb-dpms", "libxcb-randr"}) {
        for (const std::string& name : loaded)
            EXPECT_EQ(name.find(foreign), std::string::npos) << name;
    }
}
