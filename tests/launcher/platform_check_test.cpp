// The platform question at the start of every run, on systems this machine
// cannot be: without IsWow64Process, under WOW64, or with a query that fails
// (with or without a system error code). The stand-ins answer through the
// look-up seam of framework/wow64_query.h; CheckPlatform itself is the real one.
#include <gtest/gtest.h>

#include <windows.h>

#include "framework/test_seam.h"
#include "framework/wow64_query.h"
#include "launcher/exit_codes.h"
#include "launcher/platform_check.h"

namespace {

// What the stand-in IsWow64Process says: its result, its answer, its error.
BOOL g_wow64Result = TRUE;
BOOL g_wow64Answer = FALSE;
DWORD g_wow64Error = 0;

BOOL WINAPI StandinIsWow64Process(HANDLE, PBOOL answer)
{
    *answer = g_wow64Result ? g_wow64Answer : FALSE;
    SetLastError(g_wow64Error);
    return g_wow64Result;
}

IsWow64ProcessFn Present()
{
    return &StandinIsWow64Process;
}

IsWow64ProcessFn Missing()
{
    return nullptr;
}

struct Wow64Case {
    const char* story;
    IsWow64ProcessLookup lookup;
    BOOL result;
    BOOL answer;
    DWORD error;
    int exitCode; // 0: the run goes on
    bool wow64;
};

void PrintTo(const Wow64Case& c, std::ostream* os)
{
    *os << c.story;
}

class Wow64Question : public ::testing::TestWithParam<Wow64Case> {};

TEST_P(Wow64Question, GoesOnOnlyWithAnAnswerAndNeverEndsAFailureAsSuccess)
{
    const Wow64Case& c = GetParam();
    g_wow64Result = c.result;
    g_wow64Answer = c.answer;
    g_wow64Error = c.error;
    const ScopedOverride<IsWow64ProcessLookup> lookup(g_isWow64ProcessSeam, c.lookup);
    bool wow64 = !c.wow64;
    EXPECT_EQ(c.exitCode, CheckPlatform(wow64));
    EXPECT_EQ(c.wow64, wow64);
}

constexpr int kEFail = exit_code::kFailureWithoutCode;

INSTANTIATE_TEST_SUITE_P(
    Table, Wow64Question,
    ::testing::Values(Wow64Case{"32-bit Windows without IsWow64Process", &Missing, FALSE, FALSE, 0, 0, false},
                      Wow64Case{"under WOW64", &Present, TRUE, TRUE, 0, 0, true},
                      Wow64Case{"not under WOW64", &Present, TRUE, FALSE, 0, 0, false},
                      Wow64Case{"the query fails with a code", &Present, FALSE, FALSE, ERROR_ACCESS_DENIED,
                                static_cast<int>(ERROR_ACCESS_DENIED), false},
                      Wow64Case{"the query fails without a code", &Present, FALSE, FALSE, 0, kEFail, false}));

// What the stand-in IsWow64Process2 says.
BOOL g_machinesResult = TRUE;
USHORT g_processMachine = IMAGE_FILE_MACHINE_UNKNOWN;
USHORT g_nativeMachine = IMAGE_FILE_MACHINE_AMD64;
DWORD g_machinesError = 0;

BOOL WINAPI StandinIsWow64Process2(HANDLE, USHORT* processMachine, USHORT* nativeMachine)
{
    *processMachine = g_processMachine;
    *nativeMachine = g_nativeMachine;
    SetLastError(g_machinesError);
    return g_machinesResult;
}

IsWow64Process2Fn Present2()
{
    return &StandinIsWow64Process2;
}

IsWow64Process2Fn Missing2()
{
    return nullptr;
}

struct MachineCase {
    const char* story;
    IsWow64Process2Lookup lookup;
    USHORT processMachine; // UNKNOWN: not a WOW64 process
    USHORT nativeMachine;
    BOOL result;
    DWORD error;
    int exitCode; // 0: the run goes on
};

void PrintTo(const MachineCase& c, std::ostream* os)
{
    *os << c.story;
}

class NativeMachine : public ::testing::TestWithParam<MachineCase> {};

// IsWow64Process answers as a WOW64 process does wherever the row's process
// machine is not UNKNOWN, so that m_bWow64 keeps its meaning on every row.
TEST_P(NativeMachine, RefusesOnlyA64BitArmSystem)
{
    const MachineCase& c = GetParam();
    g_wow64Result = TRUE;
    g_wow64Answer = c.processMachine != IMAGE_FILE_MACHINE_UNKNOWN;
    g_wow64Error = 0;
    g_machinesResult = c.result;
    g_processMachine = c.processMachine;
    g_nativeMachine = c.nativeMachine;
    g_machinesError = c.error;
    const ScopedOverride<IsWow64ProcessLookup> wow64Lookup(g_isWow64ProcessSeam, &Present);
    const ScopedOverride<IsWow64Process2Lookup> machinesLookup(g_isWow64Process2Seam, c.lookup);
    bool wow64 = false;
    EXPECT_EQ(c.exitCode, CheckPlatform(wow64));
    EXPECT_EQ(g_wow64Answer != FALSE, wow64);
}

constexpr USHORT kUnknown = IMAGE_FILE_MACHINE_UNKNOWN;
constexpr USHORT kI386 = IMAGE_FILE_MACHINE_I386;
constexpr USHORT kAmd64 = IMAGE_FILE_MACHINE_AMD64;
constexpr USHORT kArm64 = IMAGE_FILE_MACHINE_ARM64;
constexpr int kRefused = exit_code::kPlatformUnsupported;

INSTANTIATE_TEST_SUITE_P(
    Table, NativeMachine,
    ::testing::Values(MachineCase{"64-bit ARM Windows, under WOW64", &Present2, kI386, kArm64, TRUE, 0, kRefused},
                      MachineCase{"64-bit ARM Windows, an emulated x64 process", &Present2, kUnknown, kArm64, TRUE, 0,
                                  kRefused},
                      MachineCase{"x64 Windows, under WOW64", &Present2, kI386, kAmd64, TRUE, 0, 0},
                      MachineCase{"x64 Windows, a native process", &Present2, kUnknown, kAmd64, TRUE, 0, 0},
                      MachineCase{"32-bit Windows", &Present2, kUnknown, kI386, TRUE, 0, 0},
                      // Before Windows 10 1511 (or on ARM without it) today's rule holds.
                      MachineCase{"no IsWow64Process2, under WOW64", &Missing2, kI386, kArm64, TRUE, 0, 0},
                      MachineCase{"no IsWow64Process2, not under WOW64", &Missing2, kUnknown, kArm64, TRUE, 0, 0},
                      MachineCase{"IsWow64Process2 fails with a code", &Present2, kI386, kArm64, FALSE,
                                  ERROR_ACCESS_DENIED, static_cast<int>(ERROR_ACCESS_DENIED)},
                      MachineCase{"IsWow64Process2 fails without a code", &Present2, kI386, kAmd64, FALSE, 0, kEFail}));

// The real look-up on this machine: a 64-bit test program is no WOW64 process.
TEST(Wow64Question, TheRealQueryAnswersHere)
{
    bool wow64 = true;
    EXPECT_EQ(0, CheckPlatform(wow64));
    EXPECT_FALSE(wow64);
}

} // namespace
