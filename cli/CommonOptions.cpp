#include "cli/CommonOptions.h"

std::vector<std::string_view> CompareFlags(std::vector<std::string_view> others)
{
    others.insert(others.end(), {IGNORE_CREATION_TIME_FLAG, SHORT_DIGESTS_FLAG, BY_CONTENT_FLAG});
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
}
