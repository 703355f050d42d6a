#pragma once

// Whether a run may ask, go on, or must stop, before anything is extracted.
enum class Consent {
    ShowBox, // ask with the confirmation box; anything but Yes ends the run
    GoOn,    // go on as after Yes
    Refuse,  // nobody could answer anything: end the run at once
};

// The decision from three facts: the command line gave installer arguments
// (an unattended run), the process's window station is visible (someone can
// see a window), and the product carries both confirmation strings.
// Installer arguments are the consent, as msiexec's quiet switches are.
// Without them, on a station nobody sees, neither the box nor Windows
// Installer's own interface could ever be answered.
Consent DecideConsent(bool haveInstallerArguments, bool stationVisible, bool haveConfirmationStrings);

// True unless Windows says that the process's window station is not visible
// (WSF_VISIBLE clear in its UOI_FLAGS). A station that cannot be asked
// counts as visible: the run is then what it always was.
bool WindowStationVisible();
