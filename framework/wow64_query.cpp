#include "framework/wow64_query.h"

#include "framework/system_function.h"

namespace {

IsWow64ProcessFn LookUpIsWow64Process()
{
    return SystemFunction<IsWow64ProcessFn>(L"kernel32.dll", "IsWow64Process");
}

} // namespace

Seam<IsWow64ProcessLookup> g_isWow64ProcessSeam(&LookUpIsWow64Process);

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
