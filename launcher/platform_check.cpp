#include "launcher/platform_check.h"

#include <windows.h>

#include "framework/wow64_query.h"
#include "staging/failure_report.h"

int CheckPlatform(bool& wow64)
{
    BOOL isWow64 = FALSE;
    const BOOL known = QueryWow64(&isWow64);
    wow64 = isWow64 != FALSE;
    return known ? 0 : LastErrorStatus();
}
