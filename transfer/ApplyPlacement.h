#pragma once
// Putting one incoming entry of a transfer in place on the target: written
// under a temporary name beside its final one, given the source's mode and
// last-write time, then renamed over whatever file or link stands there. A
// file is hashed on its way when the manifest holds its digest, so that a
// damaged transfer is never placed. A file can also be staged (written and
// checked under its temporary name) and put in place later.
//
// An entry already at the temporary name is removed only when it is a
// leftover of an apply that stopped midway: a file holding the start of the
// incoming file's bytes, or the incoming link. Anything else there is not
// apply's to remove: it stays, and the entry is not placed.

#include <cstdint>
#include <functional>

#include "engine/platform/CString.h"

class CIncomingBytes;
class CRootedFolder;
struct ManifestEntry;

struct PlacementContext {
    const CRootedFolder& transfer;
    const CRootedFolder& target;
    CString transferShown;  // the folders as error lines name them
    CString targetShown;
    std::function<bool()> stop;             // asked between blocks
    std::function<void(uint64_t)> copied;   // bytes of the current file since the last call
    // Given: takes the target's entry away just before the incoming one
    // takes its place (false, with the failure's line, keeps it there).
    std::function<bool(const CString& path, CString& failure)> displace;
};

enum class Placement {
    Placed,
    Stopped,
    Failed,
    Damaged,  // the transfer's file is not as the manifest lists it
    Blocked,  // the temporary name holds what apply did not write
};

// The temporary name beside `name`; a name near the longest allowed gives up
// its end for the prefix (one file at a time is on its way).
CString TemporaryNameOf(const CString& name);
// The temporary path beside `path`, the entry's place on the target.
CString TemporaryPathOf(const CString& path);

// `failure` gets the line of a placement that did not succeed; nothing is
// left under the temporary name unless the process ends in the middle.
Placement PlaceFile(const PlacementContext& context, const ManifestEntry& entry, CString& failure);
Placement PlaceLink(const PlacementContext& context, const ManifestEntry& entry, CString& failure);
// Written, checked and finished under the temporary name: Placed means staged.
Placement StageFile(const PlacementContext& context, const ManifestEntry& entry, CString& failure);
// Staged from bytes the transfer folder does not hold as a file (a member of
// its archive): an entry already at the temporary name cannot be compared
// with them, so it is kept and the file is not staged.
Placement StageFileFrom(const PlacementContext& context, const ManifestEntry& entry, CIncomingBytes& input,
                        CString& failure);
// A staged file renamed into place.
Placement PlaceStaged(const PlacementContext& context, const ManifestEntry& entry, CString& failure);
// The staged file removed again.
void DropStaged(const PlacementContext& context, const ManifestEntry& entry);
