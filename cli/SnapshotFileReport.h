#pragma once
// Messages on stderr for a load or save of a snapshot file that did not go
// as it should (CWorker::m_SnapshotFile, see store/SnapshotFormat.h).

#include "worker/Worker.h"

// False after one message when the file could not be opened or read, or was
// not a whole snapshot file (damaged, or ending before its last record).
bool ReportLoad(const CWorker& worker, const CString& file);
// False after one message when the file could not be created or written.
bool ReportSave(const CWorker& worker, const CString& file);
