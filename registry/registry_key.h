#pragma once
// A registry key named by a root, a path below it and a registry-view flag,
// owning its open handle.
//
// Statuses: S_OK (0), S_FALSE (1) or E_FAIL; callers test only the sign. The
// platform's error code is not kept. Nothing here throws, shows or logs; memory
// that cannot be had for a name or a buffer ends the process (the project's
// one out-of-memory rule, see framework/lean_runtime.cpp).
#include <windows.h>

#include <string>
#include <vector>

#include "framework/unique_handle.h"
#include "registry/variant.h"

// Which predefined key a path is relative to. Any other code makes every
// Open fail.
enum RootKey : LONG {
    ClassesRoot = 0,  // HKEY_CLASSES_ROOT
    CurrentUser = 1,  // HKEY_CURRENT_USER
    LocalMachine = 2, // HKEY_LOCAL_MACHINE
    Users = 3,        // HKEY_USERS
};

// Names of subkeys or values, in the platform's enumeration order.
using NameList = std::vector<std::wstring>;

class RegistryKey {
  public:
    // Access masks. With view64 every mask also carries KEY_WOW64_64KEY;
    // without it no view flag is passed, so the process's default view is
    // used. KEY_WOW64_32KEY is never used.
    static constexpr REGSAM kReadAccess = KEY_READ;        // 0x20019
    static constexpr REGSAM kFullAccess = KEY_ALL_ACCESS;  // 0xF003F
    static constexpr REGSAM kView64Flag = KEY_WOW64_64KEY; // 0x100
    // What DeleteTree needs on a key it removes: list its subkeys, look at
    // its values (IsLink), make a missing subkey (a listed one gone again is
    // made and deleted, as a missing named key is), and delete it.
    static constexpr REGSAM kDeleteAccess = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_CREATE_SUB_KEY | DELETE;

    // A closed handle for root\path in the chosen view.
    RegistryKey(RootKey root, const std::wstring& path, bool view64) noexcept;
    RegistryKey(RootKey root, const wchar_t* path, bool view64) noexcept;
    ~RegistryKey() = default; // the handle owner closes an open key
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // readOnly: opens an existing key with the read mask; a missing key gives
    // E_FAIL and nothing is created. Otherwise opens the key with full access,
    // creating it and every missing parent. S_OK when opened, E_FAIL when not
    // (the handle stays closed). An open handle is left as it is and S_FALSE
    // returned, whatever access is asked for now.
    HRESULT Open(bool readOnly) noexcept;
    // As Open, but no registry link on the path is ever followed: each part
    // of the path is opened as itself (REG_OPTION_OPEN_LINK) below the part
    // before it, starting at the root, and a missing part is created (unless
    // readOnly) as an ordinary key; one that appears as it is being created
    // is opened again as itself. A link at the key's own name (the last part)
    // is opened as itself and IsLink() then says so; a link at any part above
    // it gives E_FAIL, with nothing created below it. The parts above are
    // opened with whatever access this token may have (MAXIMUM_ALLOWED),
    // which is all that a plain open-or-create of the whole path needs too.
    HRESULT OpenWithoutFollowingLinks(bool readOnly) noexcept;
    // As OpenWithoutFollowingLinks for the last part only, relative to the
    // open key `parent`, of which this key must be a direct subkey (its path
    // is parent's path, "\" and one name; same root and view): nothing above
    // this key is looked up by name again, so a walk that opens each key
    // below one it opened this way never follows a link anywhere. E_FAIL when
    // `parent` is closed or this key is not its direct subkey.
    HRESULT OpenBelow(const RegistryKey& parent, bool readOnly) noexcept;
    // As OpenBelow, with the access that DeleteTree needs on each key it
    // removes (kDeleteAccess), creating the key when it is missing.
    HRESULT OpenBelowToDelete(const RegistryKey& parent) noexcept;
    // True when the open key is a registry link opened as itself: it holds the
    // value "SymbolicLinkValue" of type REG_LINK that names the link's
    // target. False for a closed key and for every ordinary key.
    bool IsLink() const noexcept;
    // Closes the handle if it is open.
    void Close() noexcept;
    bool IsOpen() const noexcept { return static_cast<bool>(m_handle); }

    // Clears `value`, then reads the value `name` (empty: the default value):
    //   REG_SZ: the text up to its first NUL becomes Text. Data without a NUL
    //     is taken whole, size 0 gives the empty Text, and an odd last byte is
    //     ignored. A code unit above U+00FF gives E_FAIL.
    //   any other type: the data is decoded as a value record; data that is
    //     not one leaves the value Empty and still gives S_OK.
    // A value that grows between the size and data queries is queried again
    // (bounded); one that keeps growing gives E_FAIL, never truncated data.
    // E_FAIL also for a closed handle, a missing value or a buffer that cannot
    // be had. On E_FAIL the value is Empty.
    HRESULT ReadValue(const std::wstring& name, KV::Variant& value) noexcept;
    // Writes `value` under `name`, replacing a value of that name whatever its
    // type was. Text becomes REG_SZ of 2 x (length + 1) bytes ending in one
    // NUL unit, and S_OK is returned. Every other kind becomes its value
    // record as REG_BINARY, and the record length (12 + payload) is returned.
    // E_FAIL for a closed handle, a value that does not serialize, a buffer
    // that cannot be had (nothing written then) or a failed write.
    HRESULT WriteValue(const std::wstring& name, const KV::Variant& value) noexcept;

    // Tree operations (registry_tree.cpp).
    //
    // Replaces `names` with the names of the key's direct subkeys. E_FAIL for
    // a closed handle, a failed key query, or a failed enumeration step (the
    // names gathered so far stay). Names of every valid length are listed.
    HRESULT EnumSubkeys(NameList& names) noexcept;
    // Replaces `names` with the names of the key's values; the set default
    // value is listed as the empty name. E_FAIL as for EnumSubkeys; after a
    // failed step the list has one entry per value, the unread ones empty.
    HRESULT EnumValues(NameList& names) noexcept;
    // Deletes the direct subkey `subkeyName` and everything below it, deepest
    // keys first. A missing subkey is created and deleted again (S_OK). When
    // anything below cannot be removed, the subkey and the rest stay and
    // E_FAIL is returned. E_FAIL for a closed handle.
    // Nothing is deleted by name: the subkey and every key below it are
    // opened as themselves (OpenBelowToDelete) and each is deleted through
    // that handle (DeleteItself), so the key deleted is the one that was
    // opened and listed, in this key's view, whatever has its name by then;
    // a link goes as the link, leaving what it names untouched. When such an
    // open fails, that key and those above it stay (E_FAIL). Keys more than
    // kMaxTreeDepth levels below this key are not reached: the delete then
    // fails as for any key that cannot be removed.
    HRESULT DeleteTree(const std::wstring& subkeyName) noexcept;
    // Deletes this open key through its handle (NtDeleteKey, looked up in
    // ntdll): nothing is looked up by name, so the key deleted is the one
    // opened, and a registry link opened as itself goes as the link while its
    // target stays. The handle needs DELETE access; a key that has subkeys is
    // not deleted. S_OK, or E_FAIL for a closed key or a failed delete. The
    // handle stays open on a deleted key until Close.
    HRESULT DeleteItself() noexcept;

    // The registry's own limit of nesting (512 levels): no tree walk here
    // goes deeper below the key it starts at.
    static constexpr int kMaxTreeDepth = 512;

    HKEY handle() const noexcept { return m_handle.get(); }
    RootKey root() const noexcept { return m_root; }
    const std::wstring& path() const noexcept { return m_path; }
    bool view64() const noexcept { return m_view64; }

  private:
    // Opens base\name into the handle with `access`, a link at name's last
    // part as itself; a missing key is created when `create` is set.
    HRESULT OpenUnfollowedFrom(HKEY base, const std::wstring& name, REGSAM access, bool create) noexcept;
    // OpenBelow with `access`, creating a missing key when `create` is set.
    HRESULT OpenBelowWith(const RegistryKey& parent, REGSAM access, bool create) noexcept;
    // KEY_WOW64_64KEY with view64, else nothing.
    REGSAM ViewFlag() const noexcept;
    // The mask for a read (KEY_READ) or an open-or-create (KEY_ALL_ACCESS)
    // with this key's view flag.
    REGSAM AccessFor(bool readOnly) const noexcept;

    UniqueHkey m_handle;
    RootKey m_root;
    std::wstring m_path;
    bool m_view64;
};

// True when HKEY_LOCAL_MACHINE\path can be opened for reading in the chosen
// view. A key that exists but cannot be opened for reading counts as absent.
bool KeyExists(const std::wstring& path, bool view64) noexcept;
