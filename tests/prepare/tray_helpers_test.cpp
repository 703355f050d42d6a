// TerminateTrayHelpers against real processes: copies of the stand-in program
// started under the tray helpers' names and under names that must not match.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "prepare/tray_helpers.h"
#include "tests/support/running_driver.h"

namespace {

using testing_support::HelperProcesses;
using testing_support::RunningDriver;

TEST(TerminateTrayHelpers, EndsEveryInstanceOfBothHelpersWithExitCodeZero)
{
    RunningDriver driver;
    ASSERT_TRUE(driver.StartHelpers());

    EXPECT_EQ(3, TerminateTrayHelpers());

    EXPECT_EQ((std::vector<DWORD>{0, 0, 0}), driver.HelperExitCodes());
    // The name differs only in letter case: not one of the driver's helpers.
    EXPECT_TRUE(driver.LookalikeRunning());
}

// Names close to a helper's but not equal to it, letter case included.
TEST(TerminateTrayHelpers, LeavesEveryOtherNameRunningAndReportsZero)
{
    HelperProcesses others;
    for (const wchar_t* name : {L"KorvelTaskBarIcon.EXE", L"korveltaskbaricon64.exe", L"KorvelTaskBarIcon32.exe",
                                L"XKorvelTaskBarIcon.exe", L"KorvelTaskBarIcon64.exe.exe"})
        ASSERT_GE(others.Start(name), 0) << "could not start a copy named like " << testing_support::WideToUtf8(name);

    EXPECT_EQ(0, TerminateTrayHelpers());

    for (size_t i = 0; i < others.count(); ++i)
        EXPECT_TRUE(others.Running(static_cast<int>(i))) << "process " << i;
}

// What the snapshot named and what the opened handle's image is.
struct HelperCase {
    const char* story;
    const wchar_t* listedName;
    const wchar_t* imagePath; // null: the image could not be read
    bool ends;
};

void PrintTo(const HelperCase& c, std::ostream* os)
{
    *os << c.story;
}

class ListedHelper : public ::testing::TestWithParam<HelperCase> {};

TEST_P(ListedHelper, IsEndedOnlyWhenTheOpenedProcessIsStillThatHelper)
{
    const HelperCase& c = GetParam();
    const std::wstring image = c.imagePath ? c.imagePath : L"";
    EXPECT_EQ(c.ends, IsTheListedHelper(c.listedName, c.imagePath ? &image : nullptr));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListedHelper,
    ::testing::Values(HelperCase{"the helper itself", L"KorvelTaskBarIcon.exe",
                                 L"C:\\Program Files\\ZARO\\KorvelTaskBarIcon.exe", true},
                      HelperCase{"the other helper", L"KorvelTaskBarIcon64.exe", L"C:\\x\\KorvelTaskBarIcon64.exe",
                                 true},
                      HelperCase{"a bare image name", L"KorvelTaskBarIcon.exe", L"KorvelTaskBarIcon.exe", true},
                      HelperCase{"the ID now belongs to an unrelated program", L"KorvelTaskBarIcon.exe",
                                 L"C:\\Windows\\explorer.exe", false},
                      HelperCase{"the ID now belongs to the other helper", L"KorvelTaskBarIcon.exe",
                                 L"C:\\x\\KorvelTaskBarIcon64.exe", false},
                      HelperCase{"an image whose folder has the helper's name", L"KorvelTaskBarIcon.exe",
                                 L"C:\\KorvelTaskBarIcon.exe\\other.exe", false},
                      HelperCase{"an image name in another letter case", L"KorvelTaskBarIcon.exe",
                                 L"C:\\x\\KorvelTaskBarIcon.EXE", false},
                      HelperCase{"an image that could not be named", L"KorvelTaskBarIcon.exe", nullptr, false},
                      HelperCase{"a listed name that is no helper's", L"other.exe", L"C:\\x\\other.exe", false}));

// The process ID the snapshot gave for a helper is another program's by the
// time it is opened, as when the helper ended and its ID was reused: every
// helper's ID is handed over to a running unrelated program.
DWORD g_unrelatedId = 0;

DWORD UnrelatedProgram(DWORD)
{
    return g_unrelatedId;
}

TEST(TerminateTrayHelpers, NeverEndsAProgramThatTookOverAHelpersProcessId)
{
    HelperProcesses processes;
    const int helper = processes.Start(L"KorvelTaskBarIcon.exe");
    const int unrelated = processes.Start(L"unrelated.exe");
    ASSERT_GE(helper, 0);
    ASSERT_GE(unrelated, 0);
    g_unrelatedId = GetProcessId(processes.process(unrelated));
    ASSERT_NE(0u, g_unrelatedId);

    {
        ScopedOverride<TrayHelperOpenHook> reused(g_trayHelperOpenSeam, &UnrelatedProgram);
        EXPECT_EQ(0, TerminateTrayHelpers());
    }

    EXPECT_TRUE(processes.Running(unrelated)) << "an unrelated program was ended";
    EXPECT_TRUE(processes.Running(helper));
    // Without the hand-over the helper is ended.
    EXPECT_EQ(1, TerminateTrayHelpers());
    EXPECT_EQ(0u, processes.WaitForExit(helper, 10000));
    EXPECT_TRUE(processes.Running(unrelated));
}

} // namespace
