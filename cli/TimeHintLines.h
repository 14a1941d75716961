#pragma once
// The outcome's proposal for listed files that differ from the snapshot by
// their times alone: --ignore-creation-time for creation times (no tool can
// set them on the target), and where the snapshot's folder is on FAT or
// exFAT the window and the shift for last-write times. Never applied
// without the user: a line that names the options.

#include "cli/CliOutput.h"
#include "engine/WorkerState.h"

void PrintTimeHintLines(COutput& out, const WorkerState& state);
