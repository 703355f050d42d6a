#include "staging/package_opening.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "framework/path_text.h"
#include "framework/run_log.h"
#include "launcher/product_constants.h"
#include "staging/failure_report.h"

namespace {

// The machine's classes key and, within the same text, its ".msi" key.
const wchar_t kPackageExtensionKey[] = L"Software\\Classes\\.msi";
constexpr std::size_t kMachineClassesChars = 17; // "Software\\Classes\\"
static_assert(sizeof(kPackageExtensionKey) / sizeof(wchar_t) - 1 == kMachineClassesChars + 4, "\".msi\" at the end");
// Windows Installer's own action for packages: install with the full user
// interface.
const wchar_t kInstallOption[] = L"/i ";

// The default value of HKLM\Software\Classes\.msi as a plain class name.
// Returns 0 and sets `name`, ERROR_FILE_NOT_FOUND when there is none that can
// be used, or the system code.
int ReadPackageClassName(std::wstring& name)
{
    UniqueHkey extension;
    LONG status = extension.receive(
        [](HKEY* slot) { return RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPackageExtensionKey, 0, KEY_QUERY_VALUE, slot); });
    if (status != ERROR_SUCCESS)
        return status == ERROR_FILE_NOT_FOUND ? ERROR_FILE_NOT_FOUND : ErrorStatus(status);
    // Room for the longest name, its terminator and one unit more, so that a
    // longer value is told apart from one that fits exactly.
    wchar_t buffer[kMaxClassNameChars + 2] = {};
    DWORD bytes = sizeof(buffer);
    DWORD type = REG_NONE;
    status = RegQueryValueExW(extension.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
    if (status == ERROR_MORE_DATA || (status == ERROR_SUCCESS && type != REG_SZ))
        return ERROR_FILE_NOT_FOUND;
    if (status != ERROR_SUCCESS)
        return status == ERROR_FILE_NOT_FOUND ? ERROR_FILE_NOT_FOUND : ErrorStatus(status);
    // The data need not end in a terminator: the text ends at the first NUL
    // or with the data.
    const std::size_t units = bytes / sizeof(wchar_t);
    std::size_t length = 0;
    while (length < units && buffer[length] != L'\0')
        ++length;
    name.assign(buffer, length);
    return IsPlainClassName(name) ? 0 : ERROR_FILE_NOT_FOUND;
}

// The code of a failed ShellExecuteExW. Wine's shell leaves no reliable
// system error code for a failed start: its error box leaves 0, or the code
// of the box itself (1400 without a display, others when it is closed). Its
// own return code in hInstApp is reliable on both systems, and for a missing
// file or path (SE_ERR_FNF = 2, SE_ERR_PNF = 3) it is the system code of the
// same meaning, so it is taken first for those. Otherwise the system code,
// else the shell's code, else a nonzero status of our own.
int StartFailureStatus(const SHELLEXECUTEINFOW& info)
{
    const DWORD error = GetLastError();
    const INT_PTR shellCode = reinterpret_cast<INT_PTR>(info.hInstApp);
    if (shellCode == SE_ERR_FNF || shellCode == SE_ERR_PNF)
        return static_cast<int>(shellCode);
    if (error != ERROR_SUCCESS)
        return static_cast<int>(error);
    if (shellCode > 0 && shellCode <= 32)
        return static_cast<int>(shellCode);
    return ErrorStatus(0);
}

// Opens the package through the shell with the "open" action of `classKey`
// and no parameters, and waits for what it started. The shell takes no
// environment block: the program it starts inherits the launcher's
// environment as it is.
int OpenThroughClass(const std::wstring& packagePath, HKEY classKey, const ChildStart& start)
{
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CLASSKEY | (start.noErrorUi ? SEE_MASK_FLAG_NO_UI : 0);
    info.hkeyClass = classKey;
    info.lpVerb = product::kShellVerbOpen;
    info.lpFile = packagePath.c_str();
    info.lpParameters = L"";
    info.lpDirectory = start.currentFolder.empty() ? nullptr : start.currentFolder.c_str();
    info.nShow = SW_SHOWDEFAULT;
    // A line on our output must not arrive after anything the child writes.
    std::fflush(stdout);
    LogLine(L"Child: \"" + packagePath + L"\" ");
    const int status = ShellExecuteExW(&info) ? 0 : StartFailureStatus(info);
    return FinishChild(status, UniqueKernelHandle(status == 0 ? info.hProcess : nullptr));
}

} // namespace

bool IsPlainClassName(const std::wstring& name)
{
    if (name.empty() || name.size() > kMaxClassNameChars)
        return false;
    for (const wchar_t c : name) {
        if (c == L'\\' || c == L'/' || c < L' ')
            return false;
    }
    return true;
}

int OpenMachinePackageClass(UniqueHkey& classKey)
{
    classKey.reset();
    std::wstring name;
    const int status = ReadPackageClassName(name);
    if (status != 0)
        return status;
    name.insert(0, kPackageExtensionKey, kMachineClassesChars);
    const LONG opened = classKey.receive(
        [&](HKEY* slot) { return RegOpenKeyExW(HKEY_LOCAL_MACHINE, name.c_str(), 0, KEY_READ, slot); });
    if (opened == ERROR_SUCCESS)
        return 0;
    return opened == ERROR_FILE_NOT_FOUND ? ERROR_FILE_NOT_FOUND : ErrorStatus(opened);
}

int OpenPackageWithFullInterface(const std::wstring& packagePath, const ChildStart& start)
{
    UniqueHkey classKey;
    int status = OpenMachinePackageClass(classKey);
    if (status == 0)
        return OpenThroughClass(packagePath, classKey.get(), start);
    if (status != ERROR_FILE_NOT_FOUND)
        return status;
    LogLine(L"No machine registration for packages");
    std::wstring msiexec;
    status = WindowsInstallerPath(msiexec);
    if (status != 0)
        return status;
    std::wstring arguments = kInstallOption;
    arguments += QuotedPath(packagePath);
    return RunProgram(msiexec, arguments, start);
}
