#include "cli/CommonOptions.h"

#include "cli/AbsolutePath.h"
#include "cli/CliOutput.h"

std::vector<std::string_view> CompareFlags(std::vector<std::string_view> others)
{
    others.insert(others.end(), {IGNORE_CREATION_TIME_FLAG, SHORT_DIGESTS_FLAG, BY_CONTENT_FLAG, NO_MOVES_FLAG});
    return others;
}

void ApplyDigestThreads(const CommandArguments& args, CWorker& worker)
{
    worker.Options().m_nDigestThreads = args.Number(DIGEST_THREADS_OPTION.name).value_or(0);
}

void ApplyCompareOptions(const CommandArguments& args, CWorker& worker)
{
    worker.Options().m_CompareOptions.m_bIgnoreCreationTime = args.Has(IGNORE_CREATION_TIME_FLAG);
    worker.Options().m_CompareOptions.m_bShortDigests = args.Has(SHORT_DIGESTS_FLAG);
    worker.Options().m_CompareOptions.m_bContent = args.Has(BY_CONTENT_FLAG);
    worker.Options().m_CompareOptions.m_nModifyWindow = args.Number(MODIFY_WINDOW_OPTION.name).value_or(0);
    worker.Options().m_CompareOptions.m_nTimeShiftHours = args.Number(TIME_SHIFT_OPTION.name).value_or(0);
    worker.Options().m_CompareOptions.m_bMoves = !args.Has(NO_MOVES_FLAG);
}

bool ApplyExclusions(const CommandArguments& args, CWorker& worker)
{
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
