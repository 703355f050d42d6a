#pragma once
// The environment block a child of the launcher starts with.
//
// The launcher runs elevated, often through UAC, and then inherits its
// environment from the account's unelevated side, which may set anything.
// A child is therefore given a block of its own in which the variables that
// name system folders come from the system, and the temporary folder, where
// it has one, from the launcher; the launcher's own variables stay as they
// are.
#include <string>
#include <utility>
#include <vector>

// One variable of a block: its name and its value.
using EnvironmentEntry = std::pair<std::wstring, std::wstring>;

// The block `inherited` (a sequence of "name=value" strings, each ended by a
// NUL, the whole ended by one more; null: an empty block) with every
// variable of `replacements` set to its value: each inherited entry whose
// name equals one of theirs, letter case aside as the system compares
// environment names, is left out, and each replacement is put in before the
// first remaining entry whose name sorts after it, so that a block sorted as
// the system keeps one stays sorted. Entries whose name starts with "=" (the
// current folder of each drive) keep their place. Returns the new block in
// the same form, always ended by two NULs.
std::wstring ComposeEnvironmentBlock(const wchar_t* inherited, const std::vector<EnvironmentEntry>& replacements);

// The variables that a child's block takes from the system: SystemRoot and
// windir as GetSystemWindowsDirectoryW gives them, ComSpec as the command
// interpreter in that folder's System32 (the value Windows itself sets, also
// for a 32-bit process under WOW64); then TMP and TEMP as `tempFolder` unless
// it is empty. Returns 0 and sets `entries`, or the system error code of
// GetSystemWindowsDirectoryW (`entries` empty).
int TrustedEnvironmentEntries(const std::wstring& tempFolder, std::vector<EnvironmentEntry>& entries);

// The block for a child: the launcher's own environment
// (GetEnvironmentStringsW) with TrustedEnvironmentEntries(tempFolder) put in
// (ComposeEnvironmentBlock). Returns 0 and sets `block`, or a nonzero system
// code (`block` empty).
int BuildChildEnvironment(const std::wstring& tempFolder, std::wstring& block);
