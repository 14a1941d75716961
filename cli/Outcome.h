#pragma once
// Outcome lines that several commands print.

#include "cli/CliOutput.h"
#include "engine/Worker.h"

// "Количество предупреждений: N" and the comparison's warning lines, when
// there are any.
void PrintWarnings(COutput& out, const CWorker& worker);
