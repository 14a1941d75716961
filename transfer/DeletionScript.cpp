// Placeholder: being written.
#include "engine/Worker.h"
void CWorker::WriteDeleteScript() {}
