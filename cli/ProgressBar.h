#pragma once
// The one-line progress display of a job on a terminal: the phase, the
// running count, a bar with the progress in thousandths and, for the copy,
// the bytes done of the bytes to copy, the rate and the time left (once a
// second has passed) and the file being copied. Nothing is drawn when
// standard error is not a terminal.

#include <cstdint>
#include <string>

#include "engine/TransferRate.h"
#include "engine/platform/ReportTarget.h"

class CProgressBar {
public:
    CProgressBar();
    // A new job: `op` names the phase; `bytesToCopy` is the copy's total.
    void Begin(int op, uint64_t bytesToCopy);
    void Show(const WorkerReport& report);
    void Clear();

    // The line without the terminal's control sequences, cut to `columns`.
    std::string Text(int columns) const;

private:
    void Draw();
    uint64_t BytesDone() const;

    const bool m_bShown;
    int m_nOp = 0;
    bool m_bDigests = false;   // a walk has reached its digest phase
    long long m_nCount = -1;   // entries so far; for the copy, thousandths of the bytes
    int m_nProgress = -1;      // thousandths of the phase, or of the current file
    uint64_t m_nBytesToCopy = 0;
    std::string m_strFile;
    CTransferRate m_rate;
    bool m_bDrawn = false;
};
