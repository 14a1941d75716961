/*
 * Builds the options of a walking command in layers on the worker: the settings file first, then
 * the command line's numbers and flags, then its exclusions. ApplyWalkOptions runs these steps and
 * stops at the first that fails, with the reason already on stderr. The two flag functions serve
 * the step before that: they extend a command's own flags with the shared ones, so that the parser
 * accepts what is looked up here.
 */
#include "cli/CommonOptions.h"

#include "cli/AbsolutePath.h"
#include "cli/CliOutput.h"

namespace {

bool ApplySettingsFile(CWorker& worker)
{
    const SettingsRead read = ReadSettingsFile(SettingsFilePath());
    std::string problem = read.problem;
    // Settings are applied only after a read without a problem; an empty text means success for
    // both steps.
    if (problem.empty())
        problem = ApplySettings(read.settings, worker.Options());
    if (problem.empty())
        return true;
    PrintError("settings file \"" + Printable(read.path) + "\": " + problem +
               "; nothing was done (mend it, or run with --no-settings)");
    return false;
}

void ApplyCompareOptions(const CommandArguments& args, CompareOptions& options)
{
    // A flag can only switch these on: one already set by the settings file stays set without it.
    options.m_bIgnoreCreationTime = options.m_bIgnoreCreationTime || args.Has(IGNORE_CREATION_TIME_FLAG);
    options.m_bShortDigests = options.m_bShortDigests || args.Has(SHORT_DIGESTS_FLAG);
    options.m_bContent = options.m_bContent || args.Has(BY_CONTENT_FLAG);
    // Without the option the value in place stays: a window of 2 from the settings remains 2
    // unless --modify-window is given.
    options.m_nModifyWindow = args.Number(MODIFY_WINDOW_OPTION.name).value_or(options.m_nModifyWindow);
    options.m_nTimeShiftHours = args.Number(TIME_SHIFT_OPTION.name).value_or(options.m_nTimeShiftHours);
    options.m_bMoves = !args.Has(NO_MOVES_FLAG);
}

bool ApplyExclusions(const CommandArguments& args, CWorker& worker)
{
    // Other text options, such as copy's --limit, pass through here untouched; their command reads
    // them itself.
    for (const auto& [option, value] : args.texts) {
        if (option == EXCLUDE_OPTION) {
            worker.Options().m_Exclusions.Add(value);
        } else if (option == EXCLUDE_FROM_OPTION) {
            const CString file = AbsolutePath(value);
            if (const int error = ReadExclusionFile(file, worker.Options().m_Exclusions)) {
                PrintFileError("cannot read exclusions from", file, error);
                return false;
            }
        }
    }
    return true;
}

}  // namespace

std::vector<std::string_view> WalkFlags(std::vector<std::string_view> others)
{
    others.push_back(NO_SETTINGS_FLAG);
    return others;
}

std::vector<std::string_view> CompareFlags(std::vector<std::string_view> others)
{
    others.insert(others.end(), {IGNORE_CREATION_TIME_FLAG, SHORT_DIGESTS_FLAG, BY_CONTENT_FLAG, NO_MOVES_FLAG});
    return WalkFlags(std::move(others));
}

bool ApplyWalkOptions(const CommandArguments& args, CWorker& worker, bool compares)
{
    if (!args.Has(NO_SETTINGS_FLAG) && !ApplySettingsFile(worker))
        return false;
    worker.Options().m_nDigestThreads = args.Number(DIGEST_THREADS_OPTION.name).value_or(worker.Options().m_nDigestThreads);
    if (compares)
        ApplyCompareOptions(args, worker.Options().m_CompareOptions);
    return ApplyExclusions(args, worker);
}
