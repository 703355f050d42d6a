#pragma once
#include <windows.h>

#include "framework/test_seam.h"

// Asks whether the calling process runs under WOW64 (a 32-bit process on
// 64-bit Windows). IsWow64Process is looked up in kernel32 at run time, since
// 32-bit Windows before XP SP2 lacks it.
//
// Returns TRUE when the answer is known: *isWow64 is then TRUE or FALSE (FALSE
// when kernel32 has no IsWow64Process). Returns FALSE when IsWow64Process
// exists and failed; GetLastError() then holds the system error code (which
// may be 0) and *isWow64 is FALSE.
BOOL QueryWow64(BOOL* isWow64);

// Test seam (framework/test_seam.h): IsWow64Process as kernel32 exports it,
// null where it has none. Real: looked up at run time. Tests play a system
// without it, or one where it fails.
using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
using IsWow64ProcessLookup = IsWow64ProcessFn (*)();
extern Seam<IsWow64ProcessLookup> g_isWow64ProcessSeam;

// Asks the system's native machine (an IMAGE_FILE_MACHINE_* value) through
// IsWow64Process2, looked up in kernel32 at run time (Windows 10 1511 and
// later have it). Returns TRUE when the answer is known: *nativeMachine then
// holds the machine, IMAGE_FILE_MACHINE_UNKNOWN where kernel32 lacks the
// function. Returns FALSE when it exists and failed; GetLastError() then
// holds the system error code (which may be 0).
BOOL QueryNativeMachine(USHORT* nativeMachine);

// Test seam: IsWow64Process2 as kernel32 exports it, null where it has none.
// Real: looked up at run time. Tests play any process and native machine.
using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
using IsWow64Process2Lookup = IsWow64Process2Fn (*)();
extern Seam<IsWow64Process2Lookup> g_isWow64Process2Seam;
