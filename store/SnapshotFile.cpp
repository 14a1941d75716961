// Placeholder: being written.
#include "engine/Worker.h"
#include "engine/platform/CFile.h"
bool CWorker::LoadSnapshot() { Post(WM_WORKER_COUNT, -1, REPORT_LOAD); return false; }
bool CWorker::SaveTable(bool) { Post(WM_WORKER_COUNT, -1, REPORT_SAVE); return false; }
void CAttributes::Write(CFile&) const {}
void CAttributes::Read(CFile&) {}
