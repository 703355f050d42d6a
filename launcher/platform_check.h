#pragma once

// The first question of every run, before anything is touched: what the
// system is. Sets `wow64` to true exactly when this 32-bit program runs under
// WOW64 on 64-bit Windows (false where the system cannot say, as 32-bit
// Windows without IsWow64Process).
//
// Returns 0 when the run may go on. Any other value is the exit code with
// which the process must end at once: the system error code of a failed
// WOW64 query, E_FAIL (exit_code::kFailureWithoutCode) when that query
// failed without one, so that a failure never reads as success.
int CheckPlatform(bool& wow64);
