#include "launcher/platform_check.h"

#include <windows.h>

#include "framework/wow64_query.h"
#include "launcher/exit_codes.h"
#include "staging/failure_report.h"

bool RefusesNativeMachine(unsigned short nativeMachine)
{
    return nativeMachine == IMAGE_FILE_MACHINE_ARM64;
}

int CheckPlatform(bool& wow64)
{
    BOOL isWow64 = FALSE;
    const BOOL known = QueryWow64(&isWow64);
    wow64 = isWow64 != FALSE;
    if (!known)
        return LastErrorStatus();
    USHORT nativeMachine = IMAGE_FILE_MACHINE_UNKNOWN;
    if (!QueryNativeMachine(&nativeMachine))
        return LastErrorStatus();
    if (!RefusesNativeMachine(nativeMachine))
        return 0;
    ReportFailure("This driver does not support 64-bit ARM Windows (%d)\n", exit_code::kPlatformUnsupported);
    return exit_code::kPlatformUnsupported;
}
