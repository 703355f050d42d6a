#include "launcher/consent.h"

#include <windows.h>

Consent DecideConsent(bool haveInstallerArguments, bool stationVisible, bool haveConfirmationStrings)
{
    if (haveInstallerArguments)
        return Consent::GoOn;
    if (!stationVisible)
        return Consent::Refuse;
    return haveConfirmationStrings ? Consent::ShowBox : Consent::GoOn;
}

bool WindowStationVisible()
{
    USEROBJECTFLAGS flags = {};
    DWORD needed = 0;
    const HWINSTA station = GetProcessWindowStation();
    if (station == nullptr || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed))
        return true;
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}
