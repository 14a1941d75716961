#pragma once
// Item tables built in memory as a walk gives them, for the benchmarks of the
// comparison: a breadth-first tree, and a source made from it as a later
// scan of the same tree finds it, with about 10% of the entries changed.

#include <random>
#include <string>

#include "engine/Attributes.h"

using Random = std::mt19937;

bool Chance(Random& random, double p);
// One record below `parentPath`; a file gets four bytes of digest, as read from a snapshot file.
CAttributes SyntheticEntry(const std::u16string& parentPath, const std::u16string& name, bool folder, int parent,
                           Random& random);
std::u16string SyntheticName(const char* stem, long long number);

// Every folder gets 4 to 40 entries, about one in eight of them a folder,
// until `entries` are listed below `root`.
CItemTable SnapshotTree(int entries, const std::u16string& root, Random& random);
// The snapshot walked group by group, breadth-first, with about 10% of the
// entries deleted, renamed, touched or resized and some new files; no digests.
CItemTable MutatedSource(const CItemTable& snapshot, Random& random);
