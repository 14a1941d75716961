#pragma once
// Whether TARGET is the folder a transfer was made for: the snapshot's
// folder that its manifest records, and a folder whose entries are, for the
// most part, as that snapshot recorded them. Applied to another folder
// (another computer's, a wrong path, a drive not mounted), the transfer
// would replace and remove entries that only look like the recorded ones.

#include <optional>

#include "engine/platform/CString.h"

class CRootedFolder;
struct Manifest;

// How many of the snapshot's records are looked at, spread over all of them.
inline constexpr size_t TARGET_SAMPLE = 64;

// The refusal, naming the recorded folder or the entries that disagree;
// nothing when the target fits. `targetMoved`: the user says the target
// folder now lives at another path, which the path then does not refuse.
std::optional<CString> FindWrongTarget(const CRootedFolder& target, const CString& targetPath,
                                       const Manifest& manifest, bool targetMoved);
