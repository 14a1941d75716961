#pragma once
// A move found by the comparison: a snapshot entry that vanished and a new
// source entry that holds the same content elsewhere. Both are files, or
// both folders (the folder and everything in it moved as one).

#include <cstdint>
#include <vector>

struct EntryMove {
    int32_t source;    // index into the source table: the new path
    int32_t snapshot;  // index into the snapshot table: the old path
};

using CMoveList = std::vector<EntryMove>;
