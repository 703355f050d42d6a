#include "framework/wow64_query.h"

#include "framework/system_function.h"

namespace {

IsWow64ProcessFn LookUpIsWow64Process()
{
    return SystemFunction<IsWow64ProcessFn>(L"kernel32.dll", "IsWow64Process");
}

IsWow64Process2Fn LookUpIsWow64Process2()
{
    return SystemFunction<IsWow64Process2Fn>(L"kernel32.dll", "IsWow64Process2");
}

} // namespace

Seam<IsWow64ProcessLookup> g_isWow64ProcessSeam(&LookUpIsWow64Process);
Seam<IsWow64Process2Lookup> g_isWow64Process2Seam(&LookUpIsWow64Process2);

BOOL QueryWow64(BOOL* isWow64)
{
    *isWow64 = FALSE;
    const IsWow64ProcessFn isWow64Process = g_isWow64ProcessSeam();
    if (isWow64Process == nullptr)
        return TRUE;
    BOOL result = FALSE;
    if (!isWow64Process(GetCurrentProcess(), &result))
        return FALSE;
    *isWow64 = result;
    return TRUE;
}

BOOL QueryNativeMachine(USHORT* nativeMachine)
{
    *nativeMachine = IMAGE_FILE_MACHINE_UNKNOWN;
    const IsWow64Process2Fn isWow64Process2 = g_isWow64Process2Seam();
    if (isWow64Process2 == nullptr)
        return TRUE;
    USHORT processMachine = IMAGE_FILE_MACHINE_UNKNOWN;
    USHORT native = IMAGE_FILE_MACHINE_UNKNOWN;
    if (!isWow64Process2(GetCurrentProcess(), &processMachine, &native))
        return FALSE;
    *nativeMachine = native;
    return TRUE;
}
