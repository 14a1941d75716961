#pragma once
// What went wrong with the load or save of a snapshot file that has just
// ended (WorkerState::m_SnapshotFile, see store/SnapshotFormat.h), decided once
// for both programs; each words it in its own language.

#include "engine/WorkerState.h"

enum class SnapshotProblem {
    None,
    CannotOpen,    // load: the file could not be opened (m_nError)
    CannotRead,    // load: a read failed (m_nError)
    Damaged,       // load: not a file as the writer writes it; m_nRecords whole records kept
    Cut,           // load: ends after m_nRecords of m_nTotal records; the rest are empty records
    CannotCreate,  // save: the file could not be created (m_nError)
    CannotWrite,   // save: a write or the final rename failed (m_nError); a file of that name is as it was
    Stopped,       // save: stopped before the file was whole; a file of that name is as it was
};

struct SnapshotFileProblem {
    SnapshotProblem m_kind = SnapshotProblem::None;
    int m_nError = 0;
    int m_nRecords = 0;
    int m_nTotal = 0;
};

SnapshotFileProblem FindLoadProblem(const WorkerState& state);
SnapshotFileProblem FindSaveProblem(const WorkerState& state);
