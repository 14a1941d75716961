#pragma once
// Moves among what the comparison listed: a vanished snapshot file and a new
// source file are one move when they agree on size, last-write time and
// digest (all 16 bytes against a table in memory, the four stored bytes
// against one read from a snapshot file; a snapshot file without digest is
// never moved). A vanished folder whose whole tree reappears, name by name
// and file by file, as one new source folder is one folder move. Where two
// candidates fit, neither is taken: a wrong move would put a wrong file
// under a name, a missed one only costs a copy.
//
// Only source files whose size and time equal a vanished file's are read,
// through the comparison's digest batch. A file that cannot be read is no
// candidate.

#include <functional>

#include "engine/Attributes.h"
#include "engine/EntryMove.h"

struct MoveSearch {
    CItemTable& source;
    const FolderSummary& sourceSummary;
    CItemTable& snapshot;
    const FolderSummary& snapshotSummary;
    CIndexList& copyList;    // the comparison's, taken in by what moves
    CIndexList& deleteList;  // likewise
};

// Returns the moves, folders first, each in delete list order; takes the
// moved entries out of both lists (a vanished folder that files moved out
// of stays, for what is left in it), clears the vanished mark of what left
// the delete list, and gives each moved source file its digest. `hold` runs
// before each file read.
CMoveList FindMoves(const MoveSearch& search, const std::function<void()>& hold, unsigned digestThreads);

