#pragma once
// Error lines of a copy that point to the cause as the user sees it on a
// removable medium (a name it refuses, links it cannot hold, no room left),
// with the system's own reason after it, as every error line has it.

#include "engine/platform/CString.h"

enum class MediumStep {
    MakeEntry,  // a file or folder made under its name
    Write,      // bytes written into a file
    MakeLink,
};

// The reason for a failed step with system error `error`: the cause, then
// the system's text; the system's text alone where no cause is known.
// `sizeUnknown`: the medium reports no size (fusefat refuses a write into a
// full medium with EPERM).
CString MediumErrorText(MediumStep step, int error, bool sizeUnknown = false);
