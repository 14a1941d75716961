#pragma once
// How many snapshot entries a transfer's deletion script removes: each
// listed entry and, for a folder, everything below it.

#include "engine/Worker.h"

int CountDeletedEntries(const CWorker& worker);
