#pragma once
// Texts of the lines the main window writes when a job has ended, beyond
// the fixed ones: the time a snapshot took, the file name proposed for a new
// snapshot, and what went wrong with a snapshot file.

#include <cstdint>

#include "engine/Attributes.h"
#include "engine/platform/CString.h"
#include "store/SnapshotFileProblem.h"


// The number in decimal digits, as the summary lines show counts.
CString DecimalText(int64_t value);

// "HH ч. MM мин. SS сек.": hours within a day, whole days not shown.
CString FormatTimeSpan(int64_t seconds);

// The snapshot's root folder with ".fsi" appended. The file system's root
// trims to the empty text, and ".fsi" beside nothing is no place to save:
// "root.fsi" in `homeFolder` then.
CString ProposedSnapshotFile(const CString& root, const CString& homeFolder);

// The error line of a snapshot file's load or save, or the empty text
// when it went as it should.
CString SnapshotProblemLine(const SnapshotFileProblem& problem, const CString& file);

// For a snapshot file that is gone while the update or the backup that
// takes its place lies beside it: the line naming it and the command that
// puts it back; else the empty text.
CString SnapshotReplacementLine(const CString& file);

// The exclusions a walk left entries out by: the root's ignore file, if
// it read one, and how many entries it left out; empty when no rule applied.
CString ExclusionLine(const FolderSummary& walked);

// A path as the shell takes it, for a line the user copies.
CString ShellQuoted(const CString& path);
