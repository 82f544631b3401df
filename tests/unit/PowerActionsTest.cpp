// SPDX-License-Identifier: GPL-3.0-or-later
#include "alarmwin/PowerActions.h"

#include "PrintTo.h"
#include "fakes/FakeDocuments.h"
#include "fakes/FakePower.h"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

using Request = Power::Request;

// One row: the code and both flags in, and the single request expected out.
struct PowerCase
{
    quint8 code;
    bool powerOff;
    bool force;
    Request expected;
};

class PowerActionTest : public ::testing::TestWithParam<PowerCase>
{
};

TEST_P(PowerActionTest, InputsNameOneRequestMadeWithThePrivilegeHeldForItAlone)
{
    const PowerCase& c = GetParam();
    // Each row runs once with a fake that accepts and once with one that refuses. The result
    // follows acceptance.
    for (const bool accept : {true, false}) {
        FakePower power;
        power.accept = accept;
        PowerActions reboot(power);
        reboot.PowerActionCode = c.code;
        reboot.PowerOffFlag = c.powerOff;
        reboot.ForceFlag = c.force;

        EXPECT_EQ(reboot.ExecutePowerAction(), accept);
        // Exactly one request per action, whatever the outcome.
        EXPECT_EQ(power.requests, QList<Request>{c.expected});
        // The privilege is enabled, then disabled, once around the request, even when it is
        // refused.
        EXPECT_EQ(power.privilegeChanges, (QList<bool>{true, false}));
        EXPECT_EQ(power.monitorOffCount, 0);
    }
}

// The alarm handler's settings for "logon", "restart", "shutdown", "standby" and "hibernate",
// each with and without force (which no power service here can honour), then the combinations
// only a direct caller makes: power-off is a part of shutting down, a restart stays a restart.
INSTANTIATE_TEST_SUITE_P(
    Codes, PowerActionTest,
    ::testing::Values(
        PowerCase{0, false, false, Request::LogOff}, PowerCase{0, false, true, Request::LogOff},
        PowerCase{1, false, false, Request::Reboot}, PowerCase{1, false, true, Request::Reboot},
        PowerCase{2, true, false, Request::PowerOff}, PowerCase{2, true, true, Request::PowerOff},
        PowerCase{3, false, false, Request::Suspend}, PowerCase{3, false, true, Request::Suspend},
        PowerCase{4, false, false, Request::Hibernate},
        PowerCase{4, false, true, Request::Hibernate},
        PowerCase{2, false, false, Request::PowerOff}, PowerCase{0, true, false, Request::PowerOff},
        PowerCase{1, true, false, Request::Reboot}, PowerCase{3, true, false, Request::Suspend},
        PowerCase{255, false, false, Request::Hibernate}));

TEST(PowerActionsTest, StartsAsARestartAndKeepsItsInputsBetweenActions)
{
    FakePower power;
    PowerActions reboot(power);
    // The first call uses the default inputs, which ask for a reboot.
    reboot.ExecutePowerAction();
    reboot.PowerActionCode = 3;
    // The code set once stays in effect for later calls.
    reboot.ExecutePowerAction();
    reboot.ExecutePowerAction();
    EXPECT_EQ(power.requests,
              (QList<Request>{Request::Reboot, Request::Suspend, Request::Suspend}));
}

TEST(PowerActionsTest, MonitorOffOnlySwitchesTheDisplayOff)
{
    FakePower power;
    PowerActions reboot(power);
    reboot.PowerActionCode = 2;
    reboot.PowerOffFlag = true;
    // The inputs set above do not affect this call.
    reboot.MonitorOff();
    EXPECT_EQ(power.monitorOffCount, 1);
    EXPECT_TRUE(power.requests.isEmpty());
    EXPECT_TRUE(power.privilegeChanges.isEmpty());
    EXPECT_EQ(reboot.PowerActionCode, 2);
    EXPECT_TRUE(reboot.PowerOffFlag);
}

// A file, a window style, and the folder and show command expected for them.
struct DocumentCase
{
    const char* file;
    int windowStyle;
    const char* workingFolder;
    int showCommand;
};

class RunDocumentTest : public ::testing::TestWithParam<DocumentCase>
{
};

TEST_P(RunDocumentTest, OpensInItsFolderWithTheStylesShowCommand)
{
    const DocumentCase& c = GetParam();
    FakeDocuments documents;
    const QString file = QString::fromUtf8(c.file);
    // The parameters are passed through unchanged, quotes included.
    RunDocument(documents, file, QStringLiteral("-a 'b c'"), c.windowStyle);
    ASSERT_EQ(documents.opened.size(), 1);
    EXPECT_EQ(documents.opened[0].file, file);
    EXPECT_EQ(documents.opened[0].parameters, QStringLiteral("-a 'b c'"));
    // The folder is the file's path up to and including its last slash, or empty when there is no
    // slash.
    EXPECT_EQ(documents.opened[0].workingFolder, QString::fromUtf8(c.workingFolder));
    EXPECT_EQ(documents.opened[0].showCommand, c.showCommand);
    // Nothing is opened as an address.
    EXPECT_TRUE(documents.addresses.isEmpty());
}

// 0x102 has the low byte 2, so it maps like style 2, to 6. 0x1FF and −1 both have the low byte
// 255.
INSTANTIATE_TEST_SUITE_P(
    Documents, RunDocumentTest,
    ::testing::Values(
        // Normal is shown normally, not minimised; maximised; minimised.
        DocumentCase{"/home/user/my tools/run.sh", 0, "/home/user/my tools/", 5},
        DocumentCase{"/home/user/notes.txt", 1, "/home/user/", 3},
        DocumentCase{"/run.sh", 2, "/", 6},
        // No folder part: the current folder.
        DocumentCase{"notes.txt", 0, "", 5}, DocumentCase{"firefox", 2, "", 6},
        DocumentCase{"sub/dir/a.txt", 1, "sub/dir/", 3},
        // Any other style: its low byte, unchanged.
        DocumentCase{"/a/b", 7, "/a/", 7}, DocumentCase{"/a/b", 0x102, "/a/", 6},
        DocumentCase{"/a/b", 0x1FF, "/a/", 255}, DocumentCase{"/a/b", -1, "/a/", 255}));

TEST(RunDocumentEmptyTest, AnEmptyFileOpensNothing)
{
    FakeDocuments documents;
    // An empty file makes no call at all, not even with the parameters.
    RunDocument(documents, QString(), QStringLiteral("--x"), 0);
    EXPECT_TRUE(documents.opened.isEmpty());
    EXPECT_TRUE(documents.addresses.isEmpty());
}

} // namespace
} // namespace quarvel
