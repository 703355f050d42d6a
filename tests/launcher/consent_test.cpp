// Whether a run asks, goes on or refuses, from its three facts; and what this
// machine's window station says about itself.
#include <gtest/gtest.h>

#include "launcher/consent.h"

namespace {

struct ConsentCase {
    const char* story;
    bool installerArguments;
    bool stationVisible;
    bool confirmationStrings;
    Consent consent;
};

void PrintTo(const ConsentCase& c, std::ostream* os)
{
    *os << c.story;
}

class Decision : public ::testing::TestWithParam<ConsentCase> {};

TEST_P(Decision, AsksOnlyWhereSomeoneCanAnswerAndRefusesWhereNothingCouldBe)
{
    const ConsentCase& c = GetParam();
    EXPECT_EQ(c.consent, DecideConsent(c.installerArguments, c.stationVisible, c.confirmationStrings));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Decision,
    ::testing::Values(
        ConsentCase{"unattended, visible, strings: the command line is the consent", true, true, true, Consent::GoOn},
        ConsentCase{"unattended, visible, no strings", true, true, false, Consent::GoOn},
        ConsentCase{"unattended in session 0, strings", true, false, true, Consent::GoOn},
        ConsentCase{"unattended in session 0, no strings", true, false, false, Consent::GoOn},
        ConsentCase{"attended, visible, strings: the box as always", false, true, true, Consent::ShowBox},
        ConsentCase{"attended, visible, no strings: no box as always", false, true, false, Consent::GoOn},
        ConsentCase{"no switch in session 0, strings: nobody could answer", false, false, true, Consent::Refuse},
        ConsentCase{"no switch in session 0, no strings: nor Windows Installer's interface", false, false, false,
                    Consent::Refuse}));

// A test program started from the harness's shell sits on Wine's interactive
// station, which Wine reports as visible (docs/WINE.md): every whole run of
// the tests is an attended one unless it passes installer arguments.
TEST(WindowStation, AProgramStartedFromAShellIsOnAVisibleStation)
{
    EXPECT_TRUE(WindowStationVisible());
}

} // namespace
