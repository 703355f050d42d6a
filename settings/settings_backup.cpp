#include "settings/settings_backup.h"

#include "launcher/product_constants.h"
#include "registry/registry_key.h"
#include "registry/registry_tree.h"
#include "settings/driver_keys.h"

bool BackupDriverSettings()
{
    // A link in the settings key's place would copy whatever it names, a
    // protected key too, into the backup that others may read.
    RegistryKey settings(LocalMachine, DriverSettingsKeyPath(), false);
    if (FAILED(settings.OpenWithoutFollowingLinks(false)) || settings.IsLink())
        return false;
    return SUCCEEDED(CopyTreeTo(settings, SettingsBackupKeyPath()));
}

bool DeleteSettingsBackup()
{
    // Never through a link: the deletion would then happen wherever it leads.
    RegistryKey root(LocalMachine, product::kDriverRoot, false);
    HRESULT status = root.OpenWithoutFollowingLinks(false);
    if (FAILED(status) || root.IsLink())
        return false;
    // Looked for as itself, so that a link at the backup's name (even one to
    // nothing) is found and deleted as the link.
    RegistryKey backup(LocalMachine, SettingsBackupKeyPath(), false);
    if (SUCCEEDED(backup.OpenBelow(root, true))) {
        backup.Close();
        status = root.DeleteTree(SettingsBackupKeyName());
    }
    return SUCCEEDED(status);
}
