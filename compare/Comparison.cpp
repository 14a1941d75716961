// Placeholder: being written.
#include "engine/Worker.h"
void CWorker::Compare() { Post(WM_WORKER_COUNT, -1, REPORT_COMPARE); }
