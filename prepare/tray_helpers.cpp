#include "prepare/tray_helpers.h"

#include <tlhelp32.h>

#include <cwchar>

#include "framework/system_function.h"
#include "framework/unique_handle.h"
#include "launcher/product_constants.h"

namespace {

using QueryImageNameFn = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, PDWORD);

bool IsTrayHelper(const wchar_t* exeFile)
{
    for (int i = 0; i < product::kTrayHelperCount; ++i) {
        if (std::wcscmp(exeFile, product::kTrayHelperNames[i]) == 0)
            return true;
    }
    return false;
}

DWORD SameProcess(DWORD listedId)
{
    return listedId;
}

// The full path of the image of `process`, read on that handle. False when it
// cannot be read (also where the system lacks the function: Windows before
// Vista, where nothing is then ended).
bool ReadImagePath(HANDLE process, std::wstring& path)
{
    const auto query = SystemFunction<QueryImageNameFn>(L"kernel32.dll", "QueryFullProcessImageNameW");
    wchar_t buffer[MAX_PATH * 4] = {};
    DWORD length = MAX_PATH * 4;
    if (query == nullptr || !query(process, 0, buffer, &length))
        return false;
    path.assign(buffer, length);
    return true;
}

// Ends the process of `listedId` when it is still the helper the snapshot
// named `listedName`. Returns true when it was, and its termination call
// succeeded.
bool TerminateListed(DWORD listedId, const wchar_t* listedName)
{
    UniqueKernelHandle process(
        OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, g_trayHelperOpenSeam(listedId)));
    if (!process)
        return false;
    std::wstring image;
    const bool known = ReadImagePath(process.get(), image);
    if (!IsTheListedHelper(listedName, known ? &image : nullptr))
        return false;
    return TerminateProcess(process.get(), 0) != FALSE;
}

} // namespace

Seam<TrayHelperOpenHook> g_trayHelperOpenSeam(&SameProcess);

bool IsTheListedHelper(const wchar_t* listedName, const std::wstring* imagePath)
{
    if (!IsTrayHelper(listedName) || imagePath == nullptr)
        return false;
    const std::size_t slash = imagePath->rfind(L'\\');
    const wchar_t* fileName = imagePath->c_str() + (slash == std::wstring::npos ? 0 : slash + 1);
    return std::wcscmp(fileName, listedName) == 0;
}

int TerminateTrayHelpers()
{
    UniqueSnapshotHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return 0;

    // The record's size differs between 32-bit and 64-bit builds; the tool-help
    // functions reject a size that is not their own.
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    int terminated = 0;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        // The record comes from the system; terminate the name ourselves in
        // case it fills the whole field.
        entry.szExeFile[MAX_PATH - 1] = L'\0';
        if (IsTrayHelper(entry.szExeFile) && TerminateListed(entry.th32ProcessID, entry.szExeFile))
            ++terminated;
    }
    return terminated;
}
