// A registry link where one of the driver's keys should be, leading to a key
// that does not exist, for each step that opens the driver's keys. An open
// that followed it would create the missing target (RegCreateKeyExW follows
// links, docs/WINE.md) and write there; every step must take the link for a
// missing key, and leave both it and its target as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "launcher/product_constants.h"
#include "settings/device_reset.h"
#include "settings/driver_keys.h"
#include "settings/installed_version.h"
#include "settings/settings_backup.h"
#include "tests/support/raw_registry.h"
#include "tests/support/scratch_registry.h"
#include "tests/support/test_machine.h"

namespace {

using namespace testing_support;

constexpr const wchar_t* kTarget = L"Software\\Gone";

bool Detect()
{
    std::int32_t major = 0, minor = 0, build = 0;
    return DetectInstalledVersion(false, major, minor, build);
}

// The reset reports nothing: what it must not do shows in the registry.
bool Reset()
{
    ResetDeviceInstances();
    return true;
}

std::wstring SettingsKey()
{
    return DriverSettingsKeyPath();
}
std::wstring DriverRoot()
{
    return product::kDriverRoot;
}
std::wstring MakerKey()
{
    return kMakerKey;
}

struct LinkCase {
    const char* name;
    std::wstring (*link)();
    bool (*step)();
    bool result;
};

class DriverKeyLinkToNothing : public ::testing::TestWithParam<LinkCase> {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scratch.ok());
        // Links name existing keys only: the target is made, linked to and
        // deleted again.
        ASSERT_TRUE(CreateKeyRaw(kTarget));
        ASSERT_TRUE(CreateLinkRaw(GetParam().link(), kTarget));
        ASSERT_TRUE(DeleteKeyTree(kTarget));
    }
    void TearDown() override { EXPECT_TRUE(DeleteLinkRaw(GetParam().link())); }
    ScratchRegistry m_scratch;
};

TEST_P(DriverKeyLinkToNothing, IsTakenForAMissingKeyAndItsTargetIsNotCreated)
{
    const LinkCase& c = GetParam();
    EXPECT_EQ(c.result, c.step());
    EXPECT_FALSE(KeyPresent(kTarget)) << "the link's target was created";
}

INSTANTIATE_TEST_SUITE_P(
    Table, DriverKeyLinkToNothing,
    ::testing::Values(LinkCase{"DetectAtTheSettingsKey", &SettingsKey, &Detect, false},
                      LinkCase{"DetectAtTheDriverRoot", &DriverRoot, &Detect, false},
                      LinkCase{"DetectAtTheMakersKey", &MakerKey, &Detect, false},
                      LinkCase{"BackupAtTheSettingsKey", &SettingsKey, &BackupDriverSettings, false},
                      LinkCase{"BackupAtTheDriverRoot", &DriverRoot, &BackupDriverSettings, false},
                      LinkCase{"BackupAtTheMakersKey", &MakerKey, &BackupDriverSettings, false},
                      // The backup is a sibling of the settings key: a link in
                      // their place is not on the removal's path.
                      LinkCase{"RemovalAtTheSettingsKey", &SettingsKey, &DeleteSettingsBackup, true},
                      LinkCase{"RemovalAtTheDriverRoot", &DriverRoot, &DeleteSettingsBackup, false},
                      LinkCase{"RemovalAtTheMakersKey", &MakerKey, &DeleteSettingsBackup, false},
                      LinkCase{"ResetAtTheSettingsKey", &SettingsKey, &Reset, true},
                      LinkCase{"ResetAtTheDriverRoot", &DriverRoot, &Reset, true},
                      LinkCase{"ResetAtTheMakersKey", &MakerKey, &Reset, true}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

} // namespace
