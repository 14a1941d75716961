/*
 * Prints what the apply on the target reported back: any problem met while reading the receipt,
 * then one summary line and the warnings.
 */
#include "cli/ReceiptLines.h"

#include <optional>
#include <vector>

#include "transfer/Receipt.h"

void PrintReceipt(COutput& out, const CString& transfer)
{
    CString problem;
    const std::optional<ApplyReceipt> receipt = ReadReceipt(transfer, problem);
    // This comes before the test for a receipt, so a problem is shown even when none could be
    // read.
    if (!problem.IsEmpty())
        out.Line("Warning: " + Printable(problem.Str()));
    if (!receipt)
        return;
    // The trash is listed as a count for each folder, and the summary shows the sum: folders with
    // 3 and 2 entries give 5.
    int trashed = 0;
    for (const auto& [count, folder] : receipt->trash)
        trashed += count;
    const std::vector<CString> warnings = ReceiptWarnings(*receipt);
    out.Line("The receipt of the apply on the target (" + Printable(receipt->date.Str()) + ", " +
             Printable(receipt->target.Str()) + "): " + WithNumber("placed ", static_cast<long long>(receipt->placed.size())) +
             WithNumber(", removed ", static_cast<long long>(receipt->removed.size())) +
             WithNumber(", to the trash ", trashed) +
             (warnings.empty() ? std::string(", nothing to report.")
                               : WithNumber(", warnings: ", static_cast<long long>(warnings.size()))));
    for (const CString& line : warnings)
        out.Line("Warning: " + Printable(line.Str()));
}
