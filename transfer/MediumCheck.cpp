/*
 * Works out, before a copy begins, which of its entries need special handling at the destination,
 * and words the result for the user. CheckMedium resolves the destination, probes the folder it
 * finds, and lets the measured traits decide both the transfer names and the counts.
 * MediumCheckLines works from the filled MediumCheck alone, so the check has to run first.
 */
#include "transfer/MediumCheck.h"

#include "engine/WorkerState.h"
#include "engine/platform/RealPath.h"
#include "transfer/CopyJob.h"
#include "transfer/NewFolders.h"
#include "transfer/TransferNames.h"

namespace {

std::string Count(int count, const char* what) { return std::to_string(count) + " " + what; }

}  // namespace

MediumCheck CheckMedium(const WorkerState& state, const CString& destination)
{
    MediumCheck check;
    RealPathAsFarAsItExists(destination, &check.folder);
    check.traits = ProbeMedium(check.folder);
    // The names depend on the traits, so the probe comes before Assign, and Assign before the
    // NameOf calls below.
    CTransferNames names;
    names.Assign(state.m_SourceItems, check.traits);
    for (int k = 0; k < state.m_CopyList.GetSize(); ++k) {
        const CAttributes* item = CopiedEntry(state, k);
        // A copy list item without an entry adds to no count, so entries can be lower than the
        // size of the list.
        if (!item)
            continue;
        ++check.entries;
        check.renamed += names.NameOf(state.m_CopyList[k]) != nullptr;
        check.links += item->IsLink() && !check.traits.holdsLinks;
        // Counts files, not pieces: a file cut into five parts adds 1. Links are left out, as they
        // have their own count.
        check.parts += !item->IsLink() && PartCount(item->m_nSize, check.traits.largestFile) > 0;
    }
    for (const int folder : NewSourceFolders(state)) {
        ++check.entries;
        check.renamed += names.NameOf(folder) != nullptr;
    }
    return check;
}

std::vector<std::string> MediumCheckLines(const MediumCheck& check)
{
    const MediumTraits& traits = check.traits;
    std::vector<std::string> lines;
    lines.push_back("Destination: " + check.folder.ToFileName() + " (file system " +
                    (traits.typeName.IsEmpty() ? std::string("unknown") : traits.typeName.ToFileName()) + ")");
    // The lines below each name something lacking, so a medium that lacks nothing returns here
    // with two lines.
    if (traits.HoldsEverything()) {
        lines.push_back("It holds everything the copy brings: the transfer is a plain copy that cp -a and sh "
                        "RemoveFiles.sh apply exactly.");
        return lines;
    }
    if (!traits.holdsModes)
        lines.push_back("No permission bits or exact times: the manifest carries them for all " +
                        Count(check.entries, "entries") + "; apply restores them, a copy by hand does not.");
    // The trait brings up the line, not the count, so it can also report 0 links.
    if (!traits.holdsLinks)
        lines.push_back("No symbolic links: " + Count(check.links, "links") +
                        " travel in the manifest alone; apply makes them.");
    // "as tried" closes the list when letter case is no problem: refused characters alone give
    // "(some characters, as tried)".
    if (!traits.refusedCharacters.empty() || traits.refusesTrailingDotOrBlank || traits.caseBlind ||
        traits.refusesNonUtf8)
        lines.push_back(std::string("Names it refuses (") + (traits.refusedCharacters.empty() ? "" : "some characters, ") +
                        (traits.refusesTrailingDotOrBlank ? "a trailing dot or blank, " : "") +
                        (traits.refusesNonUtf8 ? "bytes that are not UTF-8, " : "") +
                        (traits.caseBlind ? "names that differ in letter case alone" : "as tried") +
                        "): " + Count(check.renamed, "entries") +
                        " travel under transfer names (.~tarvik-name.N.…); apply and the scripts rename them.");
    if (traits.largestFile != 0)
        lines.push_back("No file larger than " + std::to_string(traits.largestFile) + " bytes: " +
                        Count(check.parts, "files") + " travel in parts; apply joins them and checks their MD5.");
    if (!traits.sizeKnown)
        lines.push_back("It reports no size: the copy cannot check the room first, and a full medium shows as "
                        "errors of the files that did not fit.");
    return lines;
}
