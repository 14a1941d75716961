#pragma once
// The POSIX permission bits of a snapshot's entries, which the snapshot
// file's records cannot hold, in a file beside it: NAME.fsi.posix. A reader
// that knows only the snapshot file's records never sees it.
//
// Little-endian binary:
//   "TVKPOSIX"       8 bytes
//   version          u32 (1)
//   snapshot size    u64   the snapshot file it belongs to: its size
//   snapshot digest  16    and the MD5 of its bytes
//   count            u32   = the snapshot's records
//   modes            count x u16, in record order: MODE_KNOWN | bits, or 0
//   (version 2)      u32 n, then n bytes: the format of the root's file
//                    system where the snapshot was taken ("fat", "exfat",
//                    "ext4"; n = 0 when unknown), at most 255
//   digest           16    MD5 of every byte before it
// Version 1 files (without the format) are read as before.
// A sidecar that belongs to another snapshot file (one saved or copied
// without it) or is damaged is ignored: the table then has no modes, as a
// snapshot without a sidecar, and the comparison leaves modes alone.

#include "engine/Attributes.h"
#include "engine/WorkerState.h"
#include "engine/platform/CString.h"

// "NAME.posix" beside `snapshotFile`.
CString PosixSidecarName(const CString& snapshotFile);

// Writes the sidecar of the snapshot file just saved from `table` (Written),
// or, when no entry has a known mode and the file system is not known,
// removes any sidecar of that name (None). Unwritten, with the errno value in `error`, when that fails.
// `fileSystem`: the format of the snapshot's root file system, or empty.
SidecarState WritePosixSidecar(const CString& snapshotFile, const CItemTable& table, int& error,
                               const CString& fileSystem = {});

// Gives the entries of `table`, just loaded from `snapshotFile`, their modes
// from its sidecar, when one is there and belongs to it, and `fileSystem`
// (when given) the root's file system format it records.
SidecarState ReadPosixSidecar(const CString& snapshotFile, CItemTable& table, CString* fileSystem = nullptr);
