#pragma once
// Deterministic failures for tests: make opening, reading, writing, listing,
// describing (the listing's description of an entry, by the entry's path),
// creating a given path, making a hard link of that name or renaming a file
// over that name fail with a given errno value. Reads and writes
// can be made to fail once a number of bytes has passed, to model a damaged
// medium or a full disk in the middle of a file. Paths match exactly.
//
// Nothing is injected unless a test installs a fault; the program itself
// never does, and the check costs one atomic load when no fault is set.

#include <cstdint>
#include <functional>

#include "engine/platform/CString.h"

namespace faults {

enum class Op { Open, Read, Write, List, Describe, CreateFolder, FreeSpace, Link, Rename, LargestFile };

// For Read and Write: the call that would pass `afterBytes` bytes fails.
// For FreeSpace: the folder's file system reports `afterBytes` bytes free
// (any non-zero `error`). For LargestFile: the folder's file system takes
// files of at most `afterBytes` bytes (a FAT medium, modelled small).
void Inject(Op op, const CString& path, int error, uint64_t afterBytes = 0);
void ClearAll();

// True when any fault is installed (one atomic load).
bool Any();

// The errno value to fail with, or 0. For Read and Write also gives the byte
// offset from which on the operation fails.
int Find(Op op, const CString& path, uint64_t* afterBytes = nullptr);

// Called by the platform layer at every listing opened (List) and every
// read that reaches the system (Read); counted while a counter of that kind
// is installed.
void Note(Op op);

// Counts the operations of one kind for its lifetime (tests of pause and
// stop). One counter per kind at a time.
class ScopedCounter {
public:
    explicit ScopedCounter(Op op);
    ~ScopedCounter();
    ScopedCounter(const ScopedCounter&) = delete;
    ScopedCounter& operator=(const ScopedCounter&) = delete;
    uint64_t Count() const;

private:
    const Op m_op;
};

// Called before every operation that the seam checks, with its kind and
// path, while a ScopedObserver is installed (one at a time): a test looks at
// the files between the steps of a job.
using Observer = std::function<void(Op op, const CString& path)>;

class ScopedObserver {
public:
    explicit ScopedObserver(Observer observer);
    ~ScopedObserver();
    ScopedObserver(const ScopedObserver&) = delete;
    ScopedObserver& operator=(const ScopedObserver&) = delete;
};

// Installs a fault for the lifetime of the object.
class ScopedFault {
public:
    ScopedFault(Op op, const CString& path, int error, uint64_t afterBytes = 0) { Inject(op, path, error, afterBytes); }
    ~ScopedFault() { ClearAll(); }
    ScopedFault(const ScopedFault&) = delete;
    ScopedFault& operator=(const ScopedFault&) = delete;
};

}  // namespace faults
