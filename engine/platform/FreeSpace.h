#pragma once
// Room on the file system of a folder, for a job that must know before it
// writes whether its data can fit.

#include <cstdint>

#include "engine/platform/CString.h"

struct VolumeSpace {
    uint64_t freeBytes = 0;  // what an unprivileged writer may still use
    uint64_t blockSize = 1;  // every file takes a whole number of these
};

// False, last error set, when the folder's file system cannot be asked.
bool GetVolumeSpace(const CString& folder, VolumeSpace& space);
