#include "staging/child_process.h"

#include <cstdio>
#include <utility>

#include "framework/path_text.h"
#include "framework/run_log.h"
#include "launcher/exit_codes.h"
#include "launcher/installer_launcher.h"
#include "launcher/product_constants.h"
#include "staging/child_environment.h"
#include "staging/failure_report.h"
#include "staging/payload.h"
#include "staging/work_folder.h"

int WaitForProcessExit(UniqueKernelHandle process)
{
    if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0)
        return exit_code::kWaitFailed;
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process.get(), &exitCode))
        return LastErrorStatus();
    return static_cast<int>(exitCode);
}

ChildStart ChildStartFor(const CInstallerLauncher& app)
{
    ChildStart start;
    start.noErrorUi = !app.m_strMsiArgs.empty();
    return start;
}

ChildStart ChildStartForPayload(const CInstallerLauncher& app)
{
    ChildStart start = ChildStartFor(app);
    start.currentFolder = app.m_strWorkFolder;
    start.tempFolder = ChildTempFolder(app);
    return start;
}

std::wstring ChildCommandLine(const std::wstring& program, const std::wstring& arguments)
{
    std::wstring line = QuotedPath(program);
    if (!arguments.empty())
        line += L" " + arguments;
    return line;
}

int RunProgram(const std::wstring& program, const std::wstring& arguments, const ChildStart& start)
{
    std::wstring commandLine = ChildCommandLine(program, arguments);
    // A line on our output must not arrive after anything the child writes.
    std::fflush(stdout);
    LogLine(L"Child: " + commandLine);
    std::wstring environment;
    int status = BuildChildEnvironment(start.tempFolder, environment);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started = {};
    // The program by its own path as the application name: no search, no
    // association, and the command line only says what the child reads.
    if (status == 0 &&
        !CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        &environment[0], start.currentFolder.empty() ? nullptr : start.currentFolder.c_str(), &startup,
                        &started))
        status = LastErrorStatus();
    UniqueKernelHandle thread(started.hThread);
    return FinishChild(status, UniqueKernelHandle(started.hProcess));
}

int FinishChild(int startStatus, UniqueKernelHandle process)
{
    if (startStatus != 0) {
        LogNumber(L"Child start failed: ", startStatus);
        return startStatus;
    }
    const int result = WaitForProcessExit(std::move(process));
    LogNumber(L"Child exit code: ", result);
    return result;
}

int RunPayloadProgram(CInstallerLauncher& app, const wchar_t* name, const wchar_t* fileName,
                      const std::wstring& arguments)
{
    // Held until the program has ended: nobody can change it between its
    // writing and its start, or while it runs.
    HeldPayload held;
    const int status = ExtractHeldPayload(held, app, name, product::kTypeExe, fileName, true);
    if (status != 0)
        return status;
    return RunProgram(held.path, arguments, ChildStartForPayload(app));
}

int WindowsInstallerPath(std::wstring& path)
{
    path.clear();
    wchar_t buffer[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return LastErrorStatus();
    path.assign(buffer, length);
    path += kPathSeparator;
    path += product::kMsiexec;
    path += L".exe";
    return 0;
}
