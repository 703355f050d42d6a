#pragma once
// The path the system gives for an open handle's file: where the file really
// is, whatever links, junctions or other drive letters the name it was opened
// by went through. Comparing it with the path that was asked for shows
// whether the open was redirected on the way.
#include <windows.h>

#include <string>

// The final path of `file` (GetFinalPathNameByHandleW, looked up at run time,
// FILE_NAME_NORMALIZED | VOLUME_NAME_DOS), in the "\\?\" form the system
// returns. Returns true with `known` set and `path` filled (empty for a path
// longer than 1024 characters, which matches nothing), or true with `known`
// false where the system lacks the call (Windows before Vista); false when
// the call failed (GetLastError says why), `known` false.
bool QueryFinalPath(HANDLE file, std::wstring& path, bool& known);

// `path` without the "\\?\" prefix that final paths carry: "\\?\C:\x" gives
// "C:\x" and "\\?\UNC\server\share\x" gives "\\server\share\x"; any other
// path is returned as it is.
std::wstring WithoutFinalPathPrefix(const std::wstring& path);

// True when `a` and `b` are the same text but for the case of the ASCII
// letters. File names ignore case in other letters too; treating those as
// different can only refuse a path, never accept another one.
bool SamePathIgnoringAsciiCase(const std::wstring& a, const std::wstring& b);
