#pragma once
// The run log: a UTF-8 text file, one line per event of the run, written when
// the command line names one with the switch "log". Without it every function
// here does nothing. Lines end in CR LF and are written as they happen (no
// buffering), so the log of a run that ends abruptly is complete up to there.
//
// Logging never changes the run: a log that cannot be opened or written is
// given up silently, and every function leaves the calling thread's last
// error code as it found it.
#include <windows.h>

#include <string>

// Opens the log file at `path` (a relative path is taken from the current
// folder), sharing it for reading only, and empties it. The path may lie in
// folders that the account's unelevated programs (or other accounts) control,
// which could redirect the write: a link, a junction or a second name in the
// log's place, or a link or junction as any folder on the way. So an existing
// file is opened itself (OPEN_EXISTING, a reparse point is not followed) and
// a missing one is created only new (CREATE_NEW); then the handle must show a
// plain file with one name whose final path is the full path asked for
// (IsLogFileAsAsked). Otherwise the handle is closed, a file this call
// created is deleted through that handle (wherever it ended up), an existing
// one is left exactly as it was, and logging stays off. Returns true when the
// log is open; false leaves logging off (any log opened before is closed).
bool OpenRunLog(const std::wstring& path);

// True when a file with `attributes` and `links` names may be truncated and
// written as the log: neither a reparse point nor a folder, and one name.
bool IsPlainFileForLog(DWORD attributes, DWORD links);

// What the handle of a log file just opened shows, and what was asked for.
struct LogFileFacts {
    DWORD attributes = 0;        // FILE_ATTRIBUTE_*
    DWORD links = 0;             // names the file has (nNumberOfLinks)
    bool finalPathKnown = false; // false where the system cannot name a handle's file
    std::wstring finalPath;      // GetFinalPathNameByHandleW, "\\?\" form as it returns it
    std::wstring askedPath;      // the full path asked for, short names made long
};

// True when the file may be written as the log: a plain file
// (IsPlainFileForLog) and, where the final path is known, that path without
// its prefix equal to the path asked for, ASCII case aside (no link, junction
// or other drive anywhere on the way).
bool IsLogFileAsAsked(const LogFileFacts& facts);

// Closes the log; later calls log nothing.
void CloseRunLog();

// True while a log is open.
bool RunLogIsOpen();

// Appends `line` (without its end) to the log.
void LogLine(const std::wstring& line);

// "Launcher version <version of this build>".
void LogLauncherVersion();

// "Step <name>: <result>" for a step's integer status or Boolean result, and
// "Step <name>: done" for a step without a result.
void LogStep(const wchar_t* name, int result);
void LogStep(const wchar_t* name, bool result);
void LogStep(const wchar_t* name);

// "Diagnostic: <line>", the diagnostic line that `format` (a printf format
// with one "%d") makes with `code`, without its line end.
void LogDiagnostic(const char* format, int code);

// `value` in signed decimal ("-1", "1603"), made without the C run time.
std::wstring DecimalText(long long value);

// `label` followed by `value` in signed decimal: "Exit code: 1603".
void LogNumber(const wchar_t* label, long long value);
