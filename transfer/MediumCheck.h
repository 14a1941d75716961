#pragma once
// What a destination cannot hold of the copy that is about to go there, and
// how the copy carries each case, said before anything is copied.

#include <string>
#include <vector>

#include "engine/platform/CString.h"
#include "transfer/MediumTraits.h"

struct WorkerState;

struct MediumCheck {
    CString folder;  // where the destination was tried (it, or the folder it will be made in)
    MediumTraits traits;
    int entries = 0;   // files and links that travel, and new folders
    int renamed = 0;   // under a transfer name
    int links = 0;     // carried in the manifest alone
    int parts = 0;     // files in parts
};

// Tries the destination (or the nearest folder of its path that exists)
// with the entries of the worker's copy list and its new folders.
MediumCheck CheckMedium(const WorkerState& state, const CString& destination);

// The check in lines for the user.
std::vector<std::string> MediumCheckLines(const MediumCheck& check);
