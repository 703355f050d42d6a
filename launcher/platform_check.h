#pragma once

// The first question of every run, before anything is touched: what the
// system is. Sets `wow64` to true exactly when this 32-bit program runs under
// WOW64 on 64-bit Windows (false where the system cannot say, as 32-bit
// Windows without IsWow64Process).
//
// Returns 0 when the run may go on. Any other value is the exit code with
// which the process must end at once: the system error code of a failed
// WOW64 query, E_FAIL (exit_code::kFailureWithoutCode) when that query
// failed without one, so that a failure never reads as success; the same for
// a failed IsWow64Process2. On 64-bit ARM Windows (IsWow64Process2's native
// machine), where this 32-bit program is also a WOW64 process but the x64
// package's kernel driver cannot load, it is
// exit_code::kPlatformUnsupported (1633), after the line
// "This driver does not support 64-bit ARM Windows (1633)" on standard
// output. Where IsWow64Process2 is missing, only the WOW64 answer counts.
int CheckPlatform(bool& wow64);

// True when a system of native machine `nativeMachine` (IMAGE_FILE_MACHINE_*,
// UNKNOWN when the system cannot say) must not get this driver.
bool RefusesNativeMachine(unsigned short nativeMachine);
