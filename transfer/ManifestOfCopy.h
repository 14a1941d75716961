#pragma once
// The manifest that a finished copy leaves in its destination folder, for
// the guarded apply on the target.

#include <functional>
#include <vector>

#include "engine/platform/CString.h"
#include "transfer/Manifest.h"

struct JobResults;

// An entry that arrived: its source index, and the source's values of the
// version carried as the copy read them (everything but the paths; a
// digest that the entry of the table holds is taken from there). An empty
// `facts.transferPath` marks a link that the medium does not hold.
struct ArrivedEntry {
    int index = -1;
    ManifestEntry facts;
};

// The size and MD5 of the snapshot file, when the snapshot came from one
// that can still be read: what names the target a transfer was made for.
bool FingerprintSnapshotFile(const CString& file, uint64_t& size, unsigned char* digest);

// Describes the entries of the source table that arrived (`destinationOf`
// gives where each one went), the folders the transfer makes (`newFolders`,
// source indices: new ones, empty ones included, and those that replace an
// entry of another kind), with their source's values, and the snapshot's records of every target
// entry that they replace or that the deletion list removes, whole
// vanished folders included. Writes it as `name` (MANIFEST_NAME, or
// PLAN_NAME for the plan) into the destination; false, last error set,
// when that fails. `archive`: the parts of the one-file archive that holds
// the entries, if any.
bool WriteCopyManifest(const JobResults& job, const std::vector<ArrivedEntry>& arrived,
                       const std::vector<int>& newFolders, const std::function<CString(int)>& destinationOf,
                       bool complete, const char16_t* name, const std::vector<ArchivePart>& archive = {});
