// How the run log opens its file: never through a link in the log's place or
// on its way. Wine makes hard links and follows Unix symbolic links, but makes
// no Windows reparse points (docs/WINE.md): a link in the log's own place is
// the table's alone; a folder on the way that is a link is shown for real.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "framework/run_log.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

using Bytes = std::vector<std::uint8_t>;

struct PlainCase {
    const char* story;
    DWORD attributes;
    DWORD links;
    bool plain;
};

class PlainFile : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainFile, MayBeTruncatedAsTheLog)
{
    EXPECT_EQ(GetParam().plain, IsPlainFileForLog(GetParam().attributes, GetParam().links)) << GetParam().story;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlainFile,
    ::testing::Values(PlainCase{"a new or plain file", FILE_ATTRIBUTE_ARCHIVE, 1, true},
                      PlainCase{"FILE_ATTRIBUTE_NORMAL", FILE_ATTRIBUTE_NORMAL, 1, true},
                      PlainCase{"a second name of another file", FILE_ATTRIBUTE_ARCHIVE, 2, false},
                      PlainCase{"one of many names", FILE_ATTRIBUTE_NORMAL, 40, false},
                      PlainCase{"a symbolic link opened as itself", FILE_ATTRIBUTE_REPARSE_POINT, 1, false},
                      PlainCase{"a junction", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 1, false},
                      PlainCase{"a folder", FILE_ATTRIBUTE_DIRECTORY, 1, false},
                      PlainCase{"no name at all", FILE_ATTRIBUTE_ARCHIVE, 0, false}));

const wchar_t kAsked[] = L"C:\\logs\\setup.log";

struct AskedCase {
    const char* story;
    DWORD attributes;
    bool finalPathKnown;
    const wchar_t* finalPath;
    bool asAsked;
};

class AsAsked : public ::testing::TestWithParam<AskedCase> {};

TEST_P(AsAsked, IsTheOpenedFileTheOneAskedFor)
{
    LogFileFacts facts;
    facts.attributes = GetParam().attributes;
    facts.links = 1;
    facts.finalPathKnown = GetParam().finalPathKnown;
    facts.finalPath = GetParam().finalPath;
    facts.askedPath = kAsked;
    EXPECT_EQ(GetParam().asAsked, IsLogFileAsAsked(facts)) << GetParam().story;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AsAsked,
    ::testing::Values(
        AskedCase{"where it was asked for", FILE_ATTRIBUTE_ARCHIVE, true, L"\\\\?\\C:\\logs\\setup.log", true},
        AskedCase{"in other ASCII case", FILE_ATTRIBUTE_ARCHIVE, true, L"\\\\?\\c:\\LOGS\\Setup.LOG", true},
        AskedCase{"a folder on the way leads elsewhere", FILE_ATTRIBUTE_ARCHIVE, true,
                  L"\\\\?\\C:\\Windows\\System32\\setup.log", false},
        AskedCase{"on another drive", FILE_ATTRIBUTE_ARCHIVE, true, L"\\\\?\\D:\\logs\\setup.log", false},
        AskedCase{"on a share", FILE_ATTRIBUTE_ARCHIVE, true, L"\\\\?\\UNC\\server\\logs\\setup.log", false},
        AskedCase{"a longer name", FILE_ATTRIBUTE_ARCHIVE, true, L"\\\\?\\C:\\logs\\setup.log2", false},
        AskedCase{"a final path too long to read", FILE_ATTRIBUTE_ARCHIVE, true, L"", false},
        AskedCase{"no final path known (before Vista)", FILE_ATTRIBUTE_ARCHIVE, false, L"", true},
        AskedCase{"where asked, but a reparse point", FILE_ATTRIBUTE_REPARSE_POINT, true, L"\\\\?\\C:\\logs\\setup.log",
                  false}));

// Leaves logging off whatever a test did.
class LogFile : public ::testing::Test {
  protected:
    void TearDown() override { CloseRunLog(); }
    TempDir m_temp;
};

TEST_F(LogFile, ASecondNameOfAnotherFileIsLeftAsItWas)
{
    const std::wstring precious = m_temp / L"precious.dat";
    const Bytes contents = {'k', 'e', 'e', 'p', ' ', 'm', 'e'};
    ASSERT_TRUE(WriteFileBytes(precious, contents));
    const std::wstring log = m_temp / L"setup.log";
    ASSERT_TRUE(CreateHardLinkW(log.c_str(), precious.c_str(), nullptr));

    EXPECT_FALSE(OpenRunLog(log));
    EXPECT_FALSE(RunLogIsOpen());
    LogLine(L"must go nowhere");
    CloseRunLog();
    Bytes after;
    ASSERT_TRUE(ReadFileBytes(precious, after));
    EXPECT_EQ(contents, after);
}

TEST_F(LogFile, AnEarlierLogIsEmptiedAndWrittenAnew)
{
    const std::wstring log = m_temp / L"setup.log";
    ASSERT_TRUE(WriteFileBytes(log, Bytes(100, 'x')));
    ASSERT_TRUE(OpenRunLog(log));
    LogLine(L"first");
    CloseRunLog();
    Bytes after;
    ASSERT_TRUE(ReadFileBytes(log, after));
    EXPECT_EQ((Bytes{'f', 'i', 'r', 's', 't', '\r', '\n'}), after);
}

TEST_F(LogFile, ANewLogIsCreated)
{
    const std::wstring log = m_temp / L"new.log";
    ASSERT_TRUE(OpenRunLog(log));
    LogLine(L"line");
    CloseRunLog();
    Bytes after;
    ASSERT_TRUE(ReadFileBytes(log, after));
    EXPECT_EQ((Bytes{'l', 'i', 'n', 'e', '\r', '\n'}), after);
}

TEST_F(LogFile, AFolderInTheLogsPlaceIsNotALog)
{
    const std::wstring folder = m_temp / L"setup.log";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    EXPECT_FALSE(OpenRunLog(folder));
    EXPECT_TRUE(testing_support::ListNames(folder).empty());
}

TEST_F(LogFile, ARelativePathIsTakenFromTheCurrentFolder)
{
    wchar_t before[MAX_PATH] = {};
    ASSERT_NE(0u, GetCurrentDirectoryW(MAX_PATH, before));
    ASSERT_TRUE(SetCurrentDirectoryW(m_temp.path().c_str()));
    const bool opened = OpenRunLog(L"relative.log");
    CloseRunLog();
    SetCurrentDirectoryW(before);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(testing_support::PathExists(m_temp / L"relative.log"));
}

// A folder on the log's way that leads elsewhere: under Wine a Unix symbolic
// link, which Wine follows and whose handles it names by where they lead.
class LinkedFolder : public LogFile {
  protected:
    void SetUp() override
    {
        if (!m_link.made())
            GTEST_SKIP() << "needs a Unix symbolic link (Wine)";
    }
    static std::wstring MadeFolder(const std::wstring& path)
    {
        CreateDirectoryW(path.c_str(), nullptr);
        return path;
    }
    const std::wstring m_elsewhere = MadeFolder(m_temp / L"elsewhere");
    const testing_support::UnixSymbolicLink m_link{m_temp / L"logs", m_elsewhere};
    const std::wstring m_log = m_temp / L"logs\\setup.log";
};

TEST_F(LinkedFolder, ANewLogIsNotLeftWhereTheLinkLeads)
{
    EXPECT_FALSE(OpenRunLog(m_log));
    EXPECT_FALSE(RunLogIsOpen());
    EXPECT_TRUE(testing_support::ListNames(m_elsewhere).empty()) << "the file this run created is still there";
}

TEST_F(LinkedFolder, AnExistingFileWhereTheLinkLeadsKeepsItsBytes)
{
    const Bytes contents = {'k', 'e', 'e', 'p'};
    ASSERT_TRUE(WriteFileBytes(m_elsewhere + L"\\setup.log", contents));
    EXPECT_FALSE(OpenRunLog(m_log));
    LogLine(L"must go nowhere");
    CloseRunLog();
    Bytes after;
    ASSERT_TRUE(ReadFileBytes(m_elsewhere + L"\\setup.log", after));
    EXPECT_EQ(contents, after);
}

} // namespace
