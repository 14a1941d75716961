/*
 * Reports the exclusions of a walk in at most two lines, and stays silent when the summary carries
 * no rules.
 */
#include "cli/ExclusionLines.h"

#include <string>

void PrintExclusionLines(COutput& out, const FolderSummary& walked, const FolderSummary* snapshot)
{
    if (!walked.m_pExclusions)
        return;
    if (!walked.m_strIgnoreFile.IsEmpty())
        out.Line("Exclusions: the rules of \"" + Printable(walked.m_strIgnoreFile) + "\" apply.");
    std::string line = WithNumber("Excluded entries: ", walked.m_nExcluded);
    // With 3 and 5 the line reads "Excluded entries: 3 of the source; 5 of the snapshot stay on
    // the target."
    if (snapshot)
        line += WithNumber(" of the source; ", snapshot->m_nExcluded, " of the snapshot stay on the target");
    out.Line(line + ".");
}
