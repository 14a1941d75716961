/*
 * Builds one line that names the options under which files differing by their times alone would be
 * left in place. The counts and flags come from the comparison.
 */
#include "cli/TimeHintLines.h"

#include <string>

#include "engine/platform/FreeSpace.h"

void PrintTimeHintLines(COutput& out, const WorkerState& state)
{
    const TimeHints& hints = state.m_TimeHints;
    const CString& fileSystem = state.m_Snapshot.m_strFileSystem;
    // Elsewhere a last-write time a second off is a change.
    const bool coarse = KeepsCoarseTimes(fileSystem);
    // With 3 files in creationOnly and 5 in lastWrite, a coarse file system gives 8 and another
    // gives 3. A file is counted in lastWrite only with `second` or `hours` set, so a count above
    // zero leaves at least one option to name.
    const int files = hints.creationOnly + (coarse ? hints.lastWrite : 0);
    if (files == 0)
        return;
    std::string options;
    if (coarse && hints.second)
        options += " --modify-window=1";
    if (coarse && hints.hours)
        options += " --time-shift=1";
    if (hints.creationOnly > 0 || (coarse && hints.creation))
        options += " --ignore-creation-time";
    std::string why;
    if (coarse && hints.lastWrite > 0)
        why = fileSystem.Str() == u"fat" ? " (the snapshot's folder is on FAT, which keeps last-write times in 2-second steps "
                                           "and in local time, shifted by a daylight-saving change)"
                                         : " (the snapshot's folder is on exFAT, which keeps last-write times coarsely)";
    if (options.find("--ignore-creation-time") != std::string::npos)
        why += "; no tool here can set a creation time on the target";
    out.Line(WithNumber("Next: ", files, " listed files differ from the snapshot by their times alone") + why +
             ": compare and copy with" + options + " leave them where they are.");
}
