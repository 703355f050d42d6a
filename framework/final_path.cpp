#include "framework/final_path.h"

#include <cwchar>

#include "framework/system_function.h"

namespace {

const wchar_t kLongPrefix[] = L"\\\\?\\";
const wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";

// Longest final path looked at: the paths compared with it are shorter by
// far, so a longer one cannot be any of them.
constexpr DWORD kFinalPathChars = 1024;

wchar_t AsciiUpper(wchar_t c)
{
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

} // namespace

bool QueryFinalPath(HANDLE file, std::wstring& path, bool& known)
{
    using GetFinalPathFn = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
    known = false;
    path.clear();
    const auto finalPath = SystemFunction<GetFinalPathFn>(L"kernel32.dll", "GetFinalPathNameByHandleW");
    if (finalPath == nullptr)
        return true;
    wchar_t buffer[kFinalPathChars];
    const DWORD length = finalPath(file, buffer, kFinalPathChars, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0)
        return false;
    path.assign(buffer, length < kFinalPathChars ? length : 0);
    known = true;
    return true;
}

std::wstring WithoutFinalPathPrefix(const std::wstring& path)
{
    const size_t unc = wcslen(kLongUncPrefix);
    if (path.compare(0, unc, kLongUncPrefix) == 0)
        return L"\\\\" + path.substr(unc);
    const size_t prefix = wcslen(kLongPrefix);
    return path.compare(0, prefix, kLongPrefix) == 0 ? path.substr(prefix) : path;
}

bool SamePathIgnoringAsciiCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    }
    return true;
}
