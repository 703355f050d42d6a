// The final path of a handle and the two ways it is compared.
#include <gtest/gtest.h>

#include <windows.h>

#include "framework/final_path.h"
#include "framework/unique_handle.h"
#include "tests/support/test_support.h"

namespace {

TEST(FinalPath, LosesItsPrefixAndComparesIgnoringOnlyAsciiCase)
{
    EXPECT_EQ(L"C:\\x", WithoutFinalPathPrefix(L"\\\\?\\C:\\x"));
    EXPECT_EQ(L"\\\\server\\share\\x", WithoutFinalPathPrefix(L"\\\\?\\UNC\\server\\share\\x"));
    EXPECT_EQ(L"C:\\x", WithoutFinalPathPrefix(L"C:\\x"));
    EXPECT_EQ(L"\\\\server\\share\\x", WithoutFinalPathPrefix(L"\\\\server\\share\\x"));
    EXPECT_TRUE(SamePathIgnoringAsciiCase(L"C:\\Zaro\\A.msi", L"c:\\ZARO\\a.MSI"));
    // Other letters are compared as they are: a refusal, never another file.
    EXPECT_FALSE(SamePathIgnoringAsciiCase(L"C:\\\u00C9", L"C:\\\u00E9"));
    EXPECT_FALSE(SamePathIgnoringAsciiCase(L"C:\\a", L"C:\\a "));
}

TEST(FinalPath, NamesWhereALinkedFolderReallyIs)
{
    testing_support::TempDir temp;
    const std::wstring real = temp / L"real";
    ASSERT_TRUE(CreateDirectoryW(real.c_str(), nullptr));
    const testing_support::UnixSymbolicLink link(temp / L"link", real);
    if (!link.made())
        GTEST_SKIP() << "needs a Unix symbolic link (Wine)";
    for (const wchar_t* openAs : {L"real", L"link"}) {
        const UniqueFileHandle folder(CreateFileW((temp / openAs).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        ASSERT_TRUE(folder);
        std::wstring path;
        bool known = false;
        ASSERT_TRUE(QueryFinalPath(folder.get(), path, known));
        ASSERT_TRUE(known);
        EXPECT_TRUE(SamePathIgnoringAsciiCase(real, WithoutFinalPathPrefix(path))) << testing_support::WideToUtf8(path);
    }
}

} // namespace
