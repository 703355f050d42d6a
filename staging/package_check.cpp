#include "staging/package_check.h"

#include "launcher/exit_codes.h"
#include "staging/failure_report.h"

namespace {

FileIdentity IdentityFrom(const BY_HANDLE_FILE_INFORMATION& info)
{
    FileIdentity identity;
    identity.known = true;
    identity.volumeSerial = info.dwVolumeSerialNumber;
    identity.indexHigh = info.nFileIndexHigh;
    identity.indexLow = info.nFileIndexLow;
    return identity;
}

} // namespace

int QueryFileIdentity(HANDLE file, FileIdentity& identity)
{
    identity = FileIdentity();
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(file, &info))
        return LastErrorStatus();
    identity = IdentityFrom(info);
    return 0;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b)
{
    return a.known && b.known && a.volumeSerial == b.volumeSerial && a.indexHigh == b.indexHigh &&
           a.indexLow == b.indexLow;
}

bool IsPackageAsWritten(const HeldPackage& held, const FileIdentity& written, const std::wstring& expectedPath)
{
    if (!SameFile(held.identity, written) || held.links != 1)
        return false;
    if (held.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    return !held.pathKnown || SamePathIgnoringAsciiCase(WithoutFinalPathPrefix(held.finalPath), expectedPath);
}

int CheckHeldPackage(HANDLE hold, const FileIdentity& written, const std::wstring& expectedPath)
{
    HeldPackage held;
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(hold, &info))
        return LastErrorStatus();
    held.identity = IdentityFrom(info);
    held.links = info.nNumberOfLinks;
    held.attributes = info.dwFileAttributes;
    if (!QueryFinalPath(hold, held.finalPath, held.pathKnown))
        return LastErrorStatus();
    return IsPackageAsWritten(held, written, expectedPath) ? 0 : exit_code::kPackageNotAsWritten;
}
