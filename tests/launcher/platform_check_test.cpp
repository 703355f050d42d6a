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

// The real look-up on this machine: a 64-bit test program is no WOW64 process.
TEST(Wow64Question, TheRealQueryAnswersHere)
{
    bool wow64 = true;
    EXPECT_EQ(0, CheckPlatform(wow64));
    EXPECT_FALSE(wow64);
}

} // namespace
