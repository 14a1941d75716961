#pragma once
// The file steps around a save of a snapshot: checking before a long walk
// that the file can be written at all, and putting an updated snapshot in
// place of the current one with one backup generation.
//
// An update runs in this order: the source table is saved as
// SnapshotUpdateName(file) (OP_SAVE_SOURCE); only when that succeeded does
// InstallSnapshotUpdate move the current snapshot over its backup
// (SnapshotBackupName) and the saved file to the snapshot's name. So a
// failed save leaves snapshot and backup as they were, and every update
// works, however many backups came before.

#include "engine/platform/CString.h"

// 0 when a save of `file` can create its temporary file in the file's
// folder (tried and removed again) and `file` is no folder; else the errno.
int CheckSnapshotCreatable(const CString& file);

// 0, or the errno of the step that failed. The saved file is on the medium
// before it takes the snapshot's place. On failure the snapshot keeps its
// content under its name and the saved update file is removed. When `file`
// does not exist yet, the saved file takes its name and there is no backup.
int InstallSnapshotUpdate(const CString& file);
