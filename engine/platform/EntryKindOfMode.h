#pragma once
// Internal to the platform layer: the kind of entry a stat mode describes.

#include <sys/stat.h>

#include "engine/platform/FileMetadata.h"

inline EntryKind EntryKindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryKind::File;
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISLNK(mode))
        return EntryKind::Link;
    return EntryKind::Special;
}
