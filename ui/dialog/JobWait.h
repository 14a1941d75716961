#pragma once
// Waiting for a job to end without freezing the windows: the event loop runs
// meanwhile, so they keep painting and take the job's reports as usual.

#include <QObject>

#include "worker/Worker.h"

// Returns once the job of `worker` has ended and the reports it posted to
// `window` have been handled; its thread is joined then (at once).
void WaitForJobWithEvents(CWorker& worker, QObject* window);
