/*
 * Maps the recorded outcome of a load or save to one problem; the first matching check wins, so
 * its order matters.
 */
#include "store/SnapshotFileProblem.h"

SnapshotFileProblem FindLoadProblem(const WorkerState& state)
{
    const SnapshotFileResult& result = state.m_SnapshotFile;
    if (!result.m_bOpened)
        return {SnapshotProblem::CannotOpen, result.m_nError};
    if (result.m_nError != 0)
        return {SnapshotProblem::CannotRead, result.m_nError};
    if (result.m_bDamaged)
        return {SnapshotProblem::Damaged, 0, result.m_nRecordsRead};
    const int total = state.m_SnapshotItems.GetSize();
    // With 10 entries in the table and 7 read from the file, the result is Cut with 7 and 10.
    if (result.m_nRecordsRead < total)
        return {SnapshotProblem::Cut, 0, result.m_nRecordsRead, total};
    return {};
}

SnapshotFileProblem FindSaveProblem(const WorkerState& state)
{
    const SnapshotFileResult& result = state.m_SnapshotFile;
    if (!result.m_bOpened)
        return {SnapshotProblem::CannotCreate, result.m_nError};
    // A stop also sets m_nError to ECANCELED, so testing the error first would report CannotWrite.
    if (result.m_bStopped)
        return {SnapshotProblem::Stopped, result.m_nError};
    if (result.m_nError != 0)
        return {SnapshotProblem::CannotWrite, result.m_nError};
    return {};
}
