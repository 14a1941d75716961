#pragma once
// Putting one incoming entry of a transfer in place on the target: written
// under a temporary name beside its final one, given the source's mode and
// last-write time, then renamed over whatever file or link stands there. A
// file is hashed on its way when the manifest holds its digest, so that a
// transfer changed since its check is never placed.

#include <cstdint>
#include <functional>

#include "engine/platform/CString.h"

class CRootedFolder;
struct ManifestEntry;

struct PlacementContext {
    const CRootedFolder& transfer;
    const CRootedFolder& target;
    CString transferShown;  // the folders as error lines name them
    CString targetShown;
    std::function<bool()> stop;             // asked between blocks
    std::function<void(uint64_t)> copied;   // bytes of the current file since the last call
};

enum class Placement { Placed, Stopped, Failed };

// The temporary name beside `name`; a name near the longest allowed gives up
// its end for the prefix (one file at a time is on its way).
CString TemporaryNameOf(const CString& name);

// `failure` gets the error line of a failed placement; nothing is left
// under the temporary name unless the process ends in the middle.
Placement PlaceFile(const PlacementContext& context, const ManifestEntry& entry, CString& failure);
Placement PlaceLink(const PlacementContext& context, const ManifestEntry& entry, CString& failure);
