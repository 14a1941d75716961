#pragma once
// SIGINT and SIGTERM ask the running job to stop, as the stop button does;
// the command then prints its outcome and ends with EXIT_INTERRUPTED. A
// second signal ends the program at once. A signal ignored at the start
// stays ignored (a job started in the background of a script).

#include "worker/Worker.h"

void InstallStopSignals();
// True once a stop signal came.
bool StopSignalled();
// The worker whose job a signal stops; null between jobs.
void WatchForStop(CWorker* worker);
