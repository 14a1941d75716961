// Placeholder: being written.
#include "engine/Worker.h"
int CWorker::Copy() { Post(WM_WORKER_COUNT, -1, REPORT_COPY); return 0; }
