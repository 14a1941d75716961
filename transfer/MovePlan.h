#pragma once
// The moves of a comparison as the transfer carries them: each move, and
// for a folder that moved whole each entry below it, folders before what
// they hold, with both paths as names below the two roots.

#include <vector>

#include "engine/RootPath.h"

struct WorkerState;

struct PlannedMove {
    bool folder = false;
    bool whole = false;  // a folder that moved whole: what follows it (inside) is its content
    int source = -1;     // index into the source table
    RelativePath from;   // below the snapshot's root
    RelativePath to;     // below the source's root
};

// Moves whose paths could lead out of a root are left out (the comparison
// lists such entries nowhere else either: they stay on the target).
std::vector<PlannedMove> PlanMoves(const WorkerState& state);

// The snapshot entries that moves take away: no record, no deletion names them.
std::vector<bool> MovedAwayEntries(const WorkerState& state);

// The source entries that a folder move brings: the transfer makes none of them.
std::vector<bool> MovedInEntries(const WorkerState& state);
