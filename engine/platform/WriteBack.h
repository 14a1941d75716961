#pragma once
// Starting a file's way to its medium early. A job that writes many files
// and ends with one flush of their file system hands each finished file to
// the system's write-back at once: the disk then writes while the job reads
// and hashes the next files, and the final flush finds little left to do.

#include "engine/platform/CString.h"

// Starts writing the file's changed data to its medium without waiting for
// it; a file that cannot be opened is left to the final flush.
void StartWriteBack(const CString& path);
