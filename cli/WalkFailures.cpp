#include "cli/WalkFailures.h"

#include "cli/CliOutput.h"
#include "engine/platform/SystemError.h"

namespace {
// Interim until the comparison's warning lines land.
CString WarningLine(const WalkFailure& failure)
{
    return failure.m_strPath + (failure.m_bListing ? u" - папку не удалось прочитать: " : u" - не удалось получить сведения: ") +
           FormatSystemError(failure.m_nError);
}
}  // namespace

bool PrintWalkFailures(const FolderSummary& summary)
{
    for (const WalkFailure& failure : summary.m_Failures)
        PrintError(Printable(WarningLine(failure).Str()));
    return !summary.m_Failures.empty();
}
