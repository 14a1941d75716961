#pragma once
// The command line's words for what the commands came to: the comparison's
// warnings, and a copy's outcome (transfer/TransferOutcome.h) with what to
// do next.

#include <string>

#include "cli/CliOutput.h"
#include "transfer/TransferOutcome.h"
#include "worker/Worker.h"

// "Количество предупреждений: N" and the comparison's warning lines, when
// there are any.
void PrintWarnings(COutput& out, const CWorker& worker);

// A refused copy: each reason on stderr.
void PrintRefusal(const CWorker& worker);

// The copy's lines as the window logs them, then the comparison's warnings.
void PrintCopyReport(COutput& out, const TransferOutcome& outcome, const CWorker& worker);

// Why the snapshot does not follow the copy, in the outcome's words; empty
// for UpdateBlock::None.
std::string UpdateBlockText(UpdateBlock block);

// A transfer that only deletes, and one that deletes most of the target
// (`source` named as the folder to check).
void PrintDeletionNotes(COutput& out, const TransferOutcome& outcome, const CWorker& worker, const CString& source);

// The closing lines: what to do next.
void PrintNextStep(COutput& out, const TransferOutcome& outcome);
