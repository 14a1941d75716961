#pragma once
// Files that an interrupted copy left under a temporary name (the process
// was killed, the machine went down). The next copy into the same
// destination walks the whole destination first and removes them, so that
// none of them travels on to the target with the rest of the folder. Links
// are not walked through; staging entries stay (a later transfer finishes
// them).

#include "engine/Attributes.h"
#include "engine/platform/CString.h"

// Removes every file and link below `root` whose name has the temporary
// pattern; adds a line to `errors` for each one that cannot be removed.
void RemoveTemporaryLeftovers(const CString& root, CStringList& errors);
