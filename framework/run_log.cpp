#include "framework/run_log.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "framework/final_path.h"
#include "framework/system_function.h"
#include "framework/unique_handle.h"

#ifndef ORBELLE_LAUNCHER_VERSION
#error "the build defines ORBELLE_LAUNCHER_VERSION (framework/CMakeLists.txt)"
#endif

namespace {

UniqueFileHandle g_log;

// Keeps the caller's last error code across the log's own calls, so that a
// failure report or an exit code read after logging is the caller's.
class LastErrorKeeper {
  public:
    LastErrorKeeper() : m_error(GetLastError()) {}
    ~LastErrorKeeper() { SetLastError(m_error); }
    LastErrorKeeper(const LastErrorKeeper&) = delete;
    LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;

  private:
    DWORD m_error;
};

void WriteUtf8Line(const std::wstring& line)
{
    std::wstring text = line;
    text += L"\r\n";
    const int units = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return;
    std::string utf8(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text.c_str(), units, &utf8[0], bytes, nullptr, nullptr) != bytes)
        return;
    DWORD written = 0;
    WriteFile(g_log.get(), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

// Sets `full` to the full path of `path` (relative to the current folder).
bool FullPath(const std::wstring& path, std::wstring& full)
{
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return false;
    full.assign(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
    if (length == 0 || length >= size)
        return false;
    full.resize(length);
    return true;
}

// Opens the existing file at `full` itself (a reparse point there is not
// followed), or creates it new; `created` says which. Only a file this run
// created is opened with the right to delete it.
UniqueFileHandle OpenLogFile(const std::wstring& full, bool& created)
{
    const DWORD access = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    created = false;
    UniqueFileHandle file(CreateFileW(full.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags, nullptr));
    if (file || GetLastError() != ERROR_FILE_NOT_FOUND)
        return file;
    created = true;
    file.reset(CreateFileW(full.c_str(), access | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW, flags, nullptr));
    return file;
}

// Reads what the log's handle shows; `full` is the full path asked for.
bool ReadLogFileFacts(HANDLE file, const std::wstring& full, LogFileFacts& facts)
{
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(file, &info) || !QueryFinalPath(file, facts.finalPath, facts.finalPathKnown))
        return false;
    facts.attributes = info.dwFileAttributes;
    facts.links = info.nNumberOfLinks;
    // The final path names every folder by its long name: so must the path
    // it is compared with. The file exists now, so its short names resolve.
    wchar_t longPath[1024];
    const DWORD length = GetLongPathNameW(full.c_str(), longPath, 1024);
    facts.askedPath = length > 0 && length < 1024 ? std::wstring(longPath, length) : full;
    return true;
}

// Deletes the file behind `file` (opened with DELETE) by its handle: the
// file this run created, wherever a link on the way put it, and nothing that
// its name may mean by now.
void DeleteThroughHandle(HANDLE file)
{
    using SetInformationFn = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
    const auto setInformation = SystemFunction<SetInformationFn>(L"kernel32.dll", "SetFileInformationByHandle");
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (setInformation != nullptr)
        setInformation(file, FileDispositionInfo, &disposition, sizeof(disposition));
}

} // namespace

std::wstring DecimalText(long long value)
{
    unsigned long long magnitude =
        value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    wchar_t digits[24];
    int at = 24;
    do {
        digits[--at] = static_cast<wchar_t>(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        digits[--at] = L'-';
    return std::wstring(digits + at, digits + 24);
}

bool IsPlainFileForLog(DWORD attributes, DWORD links)
{
    return (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 && links == 1;
}

bool IsLogFileAsAsked(const LogFileFacts& facts)
{
    return IsPlainFileForLog(facts.attributes, facts.links) &&
           (!facts.finalPathKnown ||
            SamePathIgnoringAsciiCase(WithoutFinalPathPrefix(facts.finalPath), facts.askedPath));
}

bool OpenRunLog(const std::wstring& path)
{
    LastErrorKeeper keep;
    g_log.reset();
    std::wstring full;
    if (!FullPath(path, full))
        return false;
    bool created = false;
    UniqueFileHandle file = OpenLogFile(full, created);
    if (!file)
        return false;
    LogFileFacts facts;
    if (!ReadLogFileFacts(file.get(), full, facts) || !IsLogFileAsAsked(facts)) {
        if (created)
            DeleteThroughHandle(file.get());
        return false;
    }
    // A handle just opened stands at the file's start: the end goes there.
    if (!created && !SetEndOfFile(file.get()))
        return false;
    g_log = std::move(file);
    return true;
}

void CloseRunLog()
{
    LastErrorKeeper keep;
    g_log.reset();
}

bool RunLogIsOpen()
{
    return g_log.valid();
}

void LogLine(const std::wstring& line)
{
    if (!g_log)
        return;
    LastErrorKeeper keep;
    WriteUtf8Line(line);
}

void LogLauncherVersion()
{
    if (!g_log)
        return;
    const char* version = ORBELLE_LAUNCHER_VERSION;
    LogLine(L"Launcher version " + std::wstring(version, version + strlen(version)));
}

void LogStep(const wchar_t* name, int result)
{
    if (g_log)
        LogLine(std::wstring(L"Step ") + name + L": " + DecimalText(result));
}

void LogStep(const wchar_t* name, bool result)
{
    if (g_log)
        LogLine(std::wstring(L"Step ") + name + L": " + (result ? L"true" : L"false"));
}

void LogStep(const wchar_t* name)
{
    if (g_log)
        LogLine(std::wstring(L"Step ") + name + L": done");
}

void LogDiagnostic(const char* format, int code)
{
    if (!g_log)
        return;
    LastErrorKeeper keep;
    char line[256] = {};
    // msvcrt's formatter, as for the line on standard output.
    const int length = _snprintf(line, sizeof(line) - 1, format, code);
    if (length <= 0)
        return;
    std::wstring text;
    for (int i = 0; i < length && line[i] != '\n'; ++i)
        text += static_cast<wchar_t>(static_cast<unsigned char>(line[i]));
    LogLine(L"Diagnostic: " + text);
}

void LogNumber(const wchar_t* label, long long value)
{
    if (g_log)
        LogLine(label + DecimalText(value));
}
