#pragma once
// Starting the launcher's child programs and waiting for them.
#include <windows.h>

#include <string>

#include "framework/unique_handle.h"

class CInstallerLauncher;

// How a child is started.
struct ChildStart {
    // For the package opened through the shell only (the one child that is a
    // document, not a program): the shell shows no error box of its own when
    // the start fails (SEE_MASK_FLAG_NO_UI), the start fails at once with its
    // code. For an unattended run, where nobody may be there to close the box
    // (a deployment tool under SYSTEM) and the run would wait on it for ever.
    // Programs started by RunProgram never get a box from the launcher.
    bool noErrorUi = false;
    // The child's current folder; empty: the launcher's own.
    std::wstring currentFolder;
    // TMP and TEMP as the child sees them; empty: as the launcher has them.
    // The launcher's own variables are never changed.
    std::wstring tempFolder;
};

// The start of a child of this run: without the shell's error box when the
// run is unattended (installer arguments set by "quiet" or "msiargs"), in the
// launcher's current folder and with its TMP and TEMP. For Windows Installer and the
// package opened through the shell: a relative path in the installer
// arguments (a log file) keeps the meaning it has where the launcher started.
ChildStart ChildStartFor(const CInstallerLauncher& app);

// The start of a payload program extracted into the work folder (which must
// exist): as ChildStartFor, but with the work folder as its current folder,
// so that a DLL the program looks for in its current folder is not found in
// the launcher's (often a Downloads folder), and with TMP and TEMP pointing
// at ChildTempFolder(app), so that what a self-extractor unpacks lies under
// the work folder's protection.
ChildStart ChildStartForPayload(const CInstallerLauncher& app);

// Starts the program at the full path `program` with CreateProcessW, as
// `start` says, and waits for it without a time limit. The program is the
// application name, so nothing is searched for and no file association or
// shell setting of anyone plays a part; its command line is
// ChildCommandLine(program, arguments). Its environment is
// BuildChildEnvironment(start.tempFolder) (staging/child_environment.h). The
// thread handle is closed at once.
//
// Returns the child's exit code once it has ended; the system error code when
// it could not be started (2 for a missing program, 193 for a file that is no
// program for this system, 740 for one whose manifest asks for elevation when
// the launcher is not elevated) or its environment not built; the codes of
// FinishChild otherwise. These ranges overlap: callers treat 0 as success and
// anything else as failure.
int RunProgram(const std::wstring& program, const std::wstring& arguments, const ChildStart& start = {});

// The command line a child program sees: `program` in double quotes, then,
// unless `arguments` is empty, one space and `arguments` unchanged.
std::wstring ChildCommandLine(const std::wstring& program, const std::wstring& arguments);

// The end of every child's start: with a nonzero `startStatus` logs the
// failed start and returns it (`process` is empty then); otherwise waits for
// `process` (WaitForProcessExit), logs its exit code and returns it.
int FinishChild(int startStatus, UniqueKernelHandle process);

// Waits without a time limit for the process `process` (which it takes over
// and closes on every path) and returns its exit code; exit_code::kWaitFailed when the wait
// failed; GetExitCodeProcess's system error code when reading the code failed.
int WaitForProcessExit(UniqueKernelHandle process);

// Extracts the "EXE" resource `name` into the work folder as `fileName` and
// holds it (ExtractHeldPayload) until the program has ended, and runs it with
// `arguments` through RunProgram, started as ChildStartForPayload(app) says.
// Returns the nonzero extraction status (nothing is started), else
// RunProgram's result. The extracted file stays in the work folder.
int RunPayloadProgram(CInstallerLauncher& app, const wchar_t* name, const wchar_t* fileName,
                      const std::wstring& arguments);

// Full path of Windows Installer's program in the system folder
// (<system folder>\msiexec.exe); a 32-bit process under WOW64 gets the 32-bit
// one, as the bare name would on a clean machine. Never the bare name, so a
// planted msiexec.exe beside the launcher is never run. Returns 0 and sets
// `path`, or the system error code of GetSystemDirectoryW (`path` empty).
int WindowsInstallerPath(std::wstring& path);
