/*
 * Words each walk failure as the comparison does and tells the caller whether there were any.
 */
#include "cli/WalkFailures.h"

#include "cli/CliOutput.h"
#include "compare/WalkWarnings.h"

bool PrintWalkFailures(const FolderSummary& summary)
{
    for (const WalkFailure& failure : summary.m_Failures)
        PrintError(Printable(WarningLine(failure).Str()));
    return !summary.m_Failures.empty();
}
