#pragma once
// The file system of a folder: its room, for a job that must know before
// it writes whether its data can fit, and its kind, for a copy that must
// know what its destination can hold.

#include <cstdint>

#include "engine/platform/CString.h"

struct VolumeSpace {
    uint64_t freeBytes = 0;  // what an unprivileged writer may still use
    uint64_t blockSize = 1;  // every file and folder takes a whole number of these
    // False for a driver that reports no size at all (fusefat): freeBytes
    // then says nothing, and only a failing write tells a full medium.
    bool sizeKnown = true;
};

// False, last error set, when the folder's file system cannot be asked.
bool GetVolumeSpace(const CString& folder, VolumeSpace& space);

struct VolumeType {
    // The type as the mount table names it ("ext4", "vfat", "fuseblk",
    // "fuse.fusefat"); empty when it cannot be found.
    CString name;
    // The largest file it takes, in bytes; 0 for no limit worth naming.
    uint64_t largestFile = 0;
    // The format on the device where it is known: "fat" (FAT12/16/32),
    // "exfat", "ntfs", else the type's name. A FUSE driver's mount
    // ("fuseblk") says which only in the device's boot sector, read where
    // it may be read.
    CString format;
};

// Whether a file system of this format keeps last-write times coarsely:
// FAT in 2-second steps and local time (a daylight-saving change shifts
// them by an hour), exFAT in 10-ms steps.
bool KeepsCoarseTimes(const CString& format);
// False for FAT and exFAT, whose drivers show the same permission bits for
// every entry, whatever was set.
bool KeepsModes(const CString& format);

// False, last error set, when the folder cannot be reached.
bool GetVolumeType(const CString& folder, VolumeType& type);
