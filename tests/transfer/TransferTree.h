#pragma once
// The tree a user's folder may well hold, with every case a medium lacks,
// and the state of a folder as the transfer tests compare it.

#include <string>

#include "tests/support/JobFixture.h"
#include "tests/support/TempTree.h"

std::string Quoted(const std::string& text);
// Below tree/src: modes, times to the nanosecond, links (one dangling),
// empty and deep folders, names FAT refuses, names that differ in case
// alone and a file beside a folder of its name.
void MakeTreeOfEveryCase(const TempTree& tree);
// Every entry below `folder`: kind, size, mode (not of links), last-write
// time to the nanosecond (not of folders), link target, and file digests.
std::string TreeState(const std::string& folder, const std::string& scratch);
