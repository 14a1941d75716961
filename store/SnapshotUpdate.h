#pragma once
// The file steps around a save of a snapshot: checking before a long walk
// that the file can be written at all, and putting an updated snapshot in
// place of the current one with one backup generation.
//
// An update runs in this order: the source table is saved as
// SnapshotUpdateName(file) (OP_SAVE_SOURCE); only when that succeeded does
// InstallSnapshotUpdate keep the current snapshot as the backup
// (SnapshotBackupName) and then rename the saved file over the snapshot's
// name. The snapshot's name always holds the old file or the new one, and
// every update works, however many backups came before.

#include "engine/platform/CString.h"

// 0 when a save of `file` can create its temporary file in the file's
// folder (tried and removed again) and `file` is no folder; else the errno.
int CheckSnapshotCreatable(const CString& file);

// 0, or the errno of the step that failed. The saved file is on the medium
// before it takes the snapshot's place, and so is the backup: a second name
// of the current snapshot, or a copy of it where the file system has no hard
// links, which replaces the older backup only once it is whole. On failure
// the snapshot keeps its content under its name and the saved update file
// is removed. When `file` does not exist yet, the saved file takes its name
// and there is no backup. The POSIX sidecars (store/PosixSidecar.h) of the
// snapshot and of the update go the same way.
int InstallSnapshotUpdate(const CString& file);

// For a snapshot `file` that is missing: the file beside it that takes its
// place. That is the whole update an interrupted install saved (it is
// complete once it has its name), else the backup; empty when there is
// neither or `file` exists.
CString FindSnapshotReplacement(const CString& file);
