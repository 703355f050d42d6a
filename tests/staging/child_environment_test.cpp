// The environment block of a child: a table of inherited blocks and what the
// child gets, and the block built from this process's own environment.
#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "staging/child_environment.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::WideToUtf8;

// A block from its entries; none gives the empty block (two NULs).
std::wstring Block(const std::vector<std::wstring>& entries)
{
    std::wstring block;
    for (const std::wstring& entry : entries)
        block += entry + L'\0';
    block += L'\0';
    if (block.size() == 1)
        block += L'\0';
    return block;
}

const std::vector<EnvironmentEntry> kTrusted = {{L"ComSpec", L"C:\\W\\system32\\cmd.exe"},
                                                {L"SystemRoot", L"C:\\W"},
                                                {L"TEMP", L"C:\\work\\tmp"},
                                                {L"TMP", L"C:\\work\\tmp"},
                                                {L"windir", L"C:\\W"}};
const std::vector<EnvironmentEntry> kTrustedWithoutTemp = {
    {L"ComSpec", L"C:\\W\\system32\\cmd.exe"}, {L"SystemRoot", L"C:\\W"}, {L"windir", L"C:\\W"}};

struct BlockCase {
    const char* story;
    std::vector<std::wstring> inherited;
    const std::vector<EnvironmentEntry>* replacements;
    std::vector<std::wstring> expected;
};

void PrintTo(const BlockCase& c, std::ostream* os)
{
    *os << c.story;
}

class ComposedBlock : public ::testing::TestWithParam<BlockCase> {};

TEST_P(ComposedBlock, TakesTheSystemsVariablesAndInheritsTheRest)
{
    const BlockCase& c = GetParam();
    const std::wstring inherited = Block(c.inherited);
    EXPECT_EQ(Block(c.expected), ComposeEnvironmentBlock(inherited.c_str(), *c.replacements));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ComposedBlock,
    ::testing::Values(
        BlockCase{"nothing inherited",
                  {},
                  &kTrusted,
                  {L"ComSpec=C:\\W\\system32\\cmd.exe", L"SystemRoot=C:\\W", L"TEMP=C:\\work\\tmp",
                   L"TMP=C:\\work\\tmp", L"windir=C:\\W"}},
        BlockCase{"hostile values of every trusted variable are replaced where they stood",
                  {L"=C:=C:\\Users\\u\\Downloads", L"ALLUSERSPROFILE=C:\\ProgramData", L"ComSpec=C:\\Users\\u\\cmd.exe",
                   L"Path=C:\\W\\system32", L"SystemRoot=C:\\Users\\u\\fake",
                   L"TEMP=C:\\Users\\u\\AppData\\Local\\Temp", L"TMP=C:\\Users\\u\\AppData\\Local\\Temp", L"USERNAME=u",
                   L"windir=C:\\Users\\u\\fake"},
                  &kTrusted,
                  {L"=C:=C:\\Users\\u\\Downloads", L"ALLUSERSPROFILE=C:\\ProgramData",
                   L"ComSpec=C:\\W\\system32\\cmd.exe", L"Path=C:\\W\\system32", L"SystemRoot=C:\\W",
                   L"TEMP=C:\\work\\tmp", L"TMP=C:\\work\\tmp", L"USERNAME=u", L"windir=C:\\W"}},
        BlockCase{"another letter case or a second entry of a name is the same variable and goes",
                  {L"COMSPEC=evil", L"comspec=evil", L"PATH=p", L"systemroot=evil", L"temp=evil", L"Tmp=evil",
                   L"WINDIR=evil", L"windir=evil"},
                  &kTrusted,
                  {L"ComSpec=C:\\W\\system32\\cmd.exe", L"PATH=p", L"SystemRoot=C:\\W", L"TEMP=C:\\work\\tmp",
                   L"TMP=C:\\work\\tmp", L"windir=C:\\W"}},
        BlockCase{"names that only begin like a trusted one are inherited",
                  {L"ComSpecX=a", L"SystemRoot2=b", L"TEMPLATE=c", L"TMPDIR=d", L"windir_old=e"},
                  &kTrusted,
                  {L"ComSpec=C:\\W\\system32\\cmd.exe", L"ComSpecX=a", L"SystemRoot=C:\\W", L"SystemRoot2=b",
                   L"TEMP=C:\\work\\tmp", L"TEMPLATE=c", L"TMP=C:\\work\\tmp", L"TMPDIR=d", L"windir=C:\\W",
                   L"windir_old=e"}},
        BlockCase{"without a temporary folder of its own the child inherits TMP and TEMP",
                  {L"SystemRoot=evil", L"TEMP=C:\\launcher-temp", L"TMP=C:\\launcher-tmp", L"windir=evil"},
                  &kTrustedWithoutTemp,
                  {L"ComSpec=C:\\W\\system32\\cmd.exe", L"SystemRoot=C:\\W", L"TEMP=C:\\launcher-temp",
                   L"TMP=C:\\launcher-tmp", L"windir=C:\\W"}},
        BlockCase{"an unsorted block keeps its order: the trusted entries go before the first entry that does not sort "
                  "before them",
                  {L"windir=evil", L"B=1", L"A=2"},
                  &kTrustedWithoutTemp,
                  {L"ComSpec=C:\\W\\system32\\cmd.exe", L"SystemRoot=C:\\W", L"windir=C:\\W", L"B=1", L"A=2"}}));

TEST(ComposedBlockOfNothing, IsTheEmptyBlock)
{
    EXPECT_EQ(Block({}), ComposeEnvironmentBlock(nullptr, {}));
}

// The real block, from this process's environment with hostile system
// variables: the system's values, the temporary folder, the rest as it is;
// this process's own variables are not changed.
TEST(ChildEnvironment, ComesFromTheSystemAndTheLauncherWithoutChangingTheLaunchers)
{
    ScopedEnv root(L"SystemRoot", L"C:\\hostile");
    ScopedEnv windir(L"windir", L"C:\\hostile");
    ScopedEnv comspec(L"ComSpec", L"C:\\hostile\\cmd.exe");
    ScopedEnv mark(L"ORBELLE_INHERITED", L"kept");
    wchar_t windows[MAX_PATH] = {};
    ASSERT_NE(0u, GetSystemWindowsDirectoryW(windows, MAX_PATH));

    std::wstring block;
    ASSERT_EQ(0, BuildChildEnvironment(L"C:\\work\\tmp", block));

    std::vector<std::wstring> entries;
    for (size_t at = 0; at < block.size() && block[at] != L'\0'; at += entries.back().size() + 1)
        entries.push_back(block.c_str() + at);
    auto has = [&](const std::wstring& entry) {
        for (const std::wstring& e : entries) {
            if (e == entry)
                return true;
        }
        return false;
    };
    const std::wstring system = windows;
    EXPECT_TRUE(has(L"SystemRoot=" + system));
    EXPECT_TRUE(has(L"windir=" + system));
    EXPECT_TRUE(has(L"ComSpec=" + system + L"\\system32\\cmd.exe"));
    EXPECT_TRUE(has(L"TMP=C:\\work\\tmp"));
    EXPECT_TRUE(has(L"TEMP=C:\\work\\tmp"));
    EXPECT_TRUE(has(L"ORBELLE_INHERITED=kept"));
    for (const std::wstring& e : entries)
        EXPECT_EQ(std::wstring::npos, e.find(L"hostile")) << WideToUtf8(e);
    wchar_t own[MAX_PATH] = {};
    GetEnvironmentVariableW(L"SystemRoot", own, MAX_PATH);
    EXPECT_EQ(std::wstring(L"C:\\hostile"), own);
}

} // namespace
