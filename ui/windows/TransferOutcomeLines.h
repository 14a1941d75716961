#pragma once
// The window's words for a copy's outcome (transfer/TransferOutcome.h): the
// lines its log shows after the copy dialog has closed, before the update
// question when there is one.

#include <vector>

#include "transfer/TransferOutcome.h"

struct OutcomeLogLine {
    CString text;
    bool timeStamp = false;
    int image = 0;  // IMG_ index
};

std::vector<OutcomeLogLine> TransferOutcomeLogLines(const TransferOutcome& outcome, const CStringList& errors);
