#include "staging/child_environment.h"

#include <windows.h>

#include "framework/path_text.h"
#include "framework/system_function.h"
#include "framework/unique_handle.h"
#include "staging/failure_report.h"

namespace {

// The command interpreter below the Windows folder, as Windows sets ComSpec.
const wchar_t kCommandInterpreter[] = L"\\system32\\cmd.exe";

using UpcaseFn = WCHAR(NTAPI*)(WCHAR);

// One unit of a name as the system compares environment names: through
// ntdll's upper-case table, which the environment functions use (so that a
// name such as "wındır" cannot slip past as another variable than the one
// a child asks for); ASCII letters only should ntdll lack the export.
wchar_t NameUnit(UpcaseFn upcase, wchar_t unit)
{
    if (upcase != nullptr)
        return upcase(unit);
    return unit >= L'a' && unit <= L'z' ? static_cast<wchar_t>(unit - L'a' + L'A') : unit;
}

// The name of the entry "name=value" at `entry` (length `length`). The
// search starts after the first unit: the per-drive entries ("=C:=C:\...")
// start with "=".
std::wstring EntryName(const wchar_t* entry, std::size_t length)
{
    std::size_t end = 1;
    while (end < length && entry[end] != L'=')
        ++end;
    return std::wstring(entry, end < length ? end : length);
}

// <0, 0, >0 as `a` sorts before, equal to or after `b`, letter case aside.
int CompareNames(UpcaseFn upcase, const std::wstring& a, const std::wstring& b)
{
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        const wchar_t x = NameUnit(upcase, a[i]);
        const wchar_t y = NameUnit(upcase, b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool IsReplaced(UpcaseFn upcase, const std::wstring& name, const std::vector<EnvironmentEntry>& replacements)
{
    for (const EnvironmentEntry& entry : replacements) {
        if (CompareNames(upcase, name, entry.first) == 0)
            return true;
    }
    return false;
}

} // namespace

std::wstring ComposeEnvironmentBlock(const wchar_t* inherited, const std::vector<EnvironmentEntry>& replacements)
{
    const auto upcase = SystemFunction<UpcaseFn>(L"ntdll.dll", "RtlUpcaseUnicodeChar");
    std::vector<bool> placed(replacements.size(), false);
    std::wstring block;
    auto putBefore = [&](const std::wstring* name) {
        for (std::size_t i = 0; i < replacements.size(); ++i) {
            if (placed[i] || (name != nullptr && CompareNames(upcase, replacements[i].first, *name) > 0))
                continue;
            block += replacements[i].first + L"=" + replacements[i].second;
            block += L'\0';
            placed[i] = true;
        }
    };
    for (const wchar_t* entry = inherited; entry != nullptr && *entry != L'\0';) {
        const std::size_t length = std::char_traits<wchar_t>::length(entry);
        const std::wstring name = EntryName(entry, length);
        if (name[0] != L'=')
            putBefore(&name);
        if (!IsReplaced(upcase, name, replacements)) {
            block.append(entry, length);
            block += L'\0';
        }
        entry += length + 1;
    }
    putBefore(nullptr);
    block += L'\0';
    if (block.size() == 1)
        block += L'\0';
    return block;
}

int TrustedEnvironmentEntries(const std::wstring& tempFolder, std::vector<EnvironmentEntry>& entries)
{
    entries.clear();
    wchar_t buffer[MAX_PATH] = {};
    const UINT length = GetSystemWindowsDirectoryW(buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return LastErrorStatus();
    const std::wstring windows(buffer, length);
    entries = {{L"ComSpec", windows + kCommandInterpreter}, {L"SystemRoot", windows}, {L"windir", windows}};
    if (!tempFolder.empty()) {
        entries.emplace_back(L"TEMP", tempFolder);
        entries.emplace_back(L"TMP", tempFolder);
    }
    return 0;
}

int BuildChildEnvironment(const std::wstring& tempFolder, std::wstring& block)
{
    block.clear();
    std::vector<EnvironmentEntry> entries;
    const int status = TrustedEnvironmentEntries(tempFolder, entries);
    if (status != 0)
        return status;
    const UniqueEnvironmentStrings inherited(GetEnvironmentStringsW());
    if (!inherited)
        return LastErrorStatus();
    block = ComposeEnvironmentBlock(inherited.get(), entries);
    return 0;
}
