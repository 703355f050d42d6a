#pragma once
#include <windows.h>

#include <string>

#include "framework/test_seam.h"

// Ends every running process whose executable name is one of the installed
// driver's tray-helper programs (product::kTrayHelperNames), so that their
// files are free for the package installation.
//
// The name must match exactly, letter case included, and is compared with the
// bare file name of the process image: "KorvelTaskBarIcon.EXE" or a full path
// does not match. Each match of the process snapshot is opened for
// PROCESS_TERMINATE and PROCESS_QUERY_LIMITED_INFORMATION, and the image of
// the process that handle holds is named again (QueryFullProcessImageNameW):
// only when its file name is still the helper's name (IsTheListedHelper) is it
// ended, with exit code 0. A process ID that another program took over between
// the snapshot and the open, a process that cannot be opened (another user's,
// or one that has already gone) or whose image cannot be named is skipped.
// Does not wait for the processes to disappear.
//
// Returns the number of processes whose termination call succeeded; 0 when no
// process matched or the process snapshot could not be taken.
int TerminateTrayHelpers();

// The decision for one process: `listedName` is the executable name the
// snapshot gave, `imagePath` the image's full path as read on the opened
// handle (null when it could not be read). True exactly when `listedName` is
// a tray helper's name and the file name of `imagePath` (what follows its
// last "\") is that same name, letter case included.
bool IsTheListedHelper(const wchar_t* listedName, const std::wstring* imagePath);

// Test seam (framework/test_seam.h): the process ID that is opened for the
// snapshot's entry `listedId`, for tests that must hand another process over
// in that moment, as a reused ID would. Real: `listedId` itself.
using TrayHelperOpenHook = DWORD (*)(DWORD listedId);
extern Seam<TrayHelperOpenHook> g_trayHelperOpenSeam;
