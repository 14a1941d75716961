#pragma once
// The names beside a snapshot file: the temporary file a save writes before
// it replaces the snapshot, the file an update writes before it takes the
// snapshot's place, and the backup that keeps the snapshot before it.

#include "engine/ReservedNames.h"
#include "engine/platform/CString.h"

namespace snapshot_names {

// The file's own name with `prefix` in front, in the same folder.
inline CString WithPrefix(const CString& file, std::u16string_view prefix)
{
    const int slash = file.ReverseFind(PATH_SEPARATOR);
    return file.Left(slash + 1) + CString(prefix) + file.Mid(slash + 1);
}

}  // namespace snapshot_names

// What a save of `file` writes until it is complete.
inline CString SnapshotTemporaryName(const CString& file) { return snapshot_names::WithPrefix(file, TEMP_PREFIX); }

// What an update of `file` saves the source table as, before it takes the
// snapshot's place.
inline CString SnapshotUpdateName(const CString& file) { return snapshot_names::WithPrefix(file, STAGING_PREFIX); }

// The backup of `file`: "~" before the file's own name in its folder, or
// ".~tmp" after a name without a folder.
inline CString SnapshotBackupName(const CString& file)
{
    const int slash = file.ReverseFind(PATH_SEPARATOR);
    if (slash <= 0)
        return file + u".~tmp";
    return snapshot_names::WithPrefix(file, u"~");
}
