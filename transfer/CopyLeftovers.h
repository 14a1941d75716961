#pragma once
// Files that an interrupted copy left under a temporary name (the process
// was killed, the machine went down). The next copy into the same
// destination walks the whole destination first and removes them, so that
// none of them travels on to the target with the rest of the folder. Links
// are not walked through; staging entries stay (a later transfer finishes
// them).

#include <set>

#include "engine/Attributes.h"
#include "engine/platform/CString.h"

// Removes every file and link below `root` whose name has the temporary
// pattern; adds a line to `errors` for each one that cannot be removed.
void RemoveTemporaryLeftovers(const CString& root, CStringList& errors);

// A destination used for an earlier transfer still holds what that copy
// brought, as its manifest lists it; carried to the target again, a file
// deleted from the source since would come back there for good. Removes
// those files and links, and the folders they leave empty, so that the
// folder holds this transfer only, and the mark of the earlier transfer's
// apply. A manifest that cannot be read gives one line in `errors`, and
// nothing else is removed. What `keep` names (paths below `root`, as the
// manifest holds them) stays: files a resumed copy keeps.
void RemovePreviousTransfer(const CString& root, CStringList& errors, const std::set<CString>& keep = {});

// A copy that never reached its end (killed, or the machine went down)
// left its plan, PLAN_NAME: removes what the plan names, as above, and the
// plan.
void RemoveUnfinishedTransfer(const CString& root, CStringList& errors, const std::set<CString>& keep = {});

// The bytes that RemovePreviousTransfer and RemoveUnfinishedTransfer would
// free on a file system of `blockSize` blocks: the room a reused transfer
// folder gives back before the copy writes.
uint64_t BytesOfEarlierTransfers(const CString& root, uint64_t blockSize);
