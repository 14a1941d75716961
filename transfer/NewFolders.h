#pragma once
// The source folders that the target lacks, by its snapshot: the new ones
// (empty ones too, which no file in the copy list brings) and those that
// take the place of an entry of another kind, but for the folders that a
// folder move brings. The transfer makes each and the manifest records it
// with its source's mode.

#include <vector>

struct WorkerState;

// Source indices, parents before their folders.
std::vector<int> NewSourceFolders(const WorkerState& state);
