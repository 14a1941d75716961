#pragma once
// The receipt that a transfer folder brought back from the target
// (transfer/Receipt.h), as compare and copy print it on the source.

#include "cli/CliOutput.h"
#include "engine/platform/CString.h"

// A line of what the apply did, then each warning (the target's conflicts,
// what it kept or could not do); nothing where the folder holds no receipt
// of its transfer.
void PrintReceipt(COutput& out, const CString& transfer);
