#include "compare/FileDecision.h"

#include <cstring>

namespace {

bool SameMetadata(const CAttributes& source, const CAttributes& snapshot, const DecisionRules& rules)
{
    return source.m_dwAttributes == snapshot.m_dwAttributes &&
           (rules.ignoreCreationTime || source.m_tCreated == snapshot.m_tCreated) &&
           source.m_tModified == snapshot.m_tModified;
}

}  // namespace

DecisionRules RulesFor(const CompareOptions& options, const FolderSummary& source, const FolderSummary& snapshot)
{
    const bool loaded = source.m_bLoaded || snapshot.m_bLoaded;
    DecisionRules rules;
    rules.cutSizes = loaded;
    rules.ignoreCreationTime = options.m_bIgnoreCreationTime;
    rules.content = options.m_bContent;
    // A digest read from a snapshot file holds four bytes: by default they
    // never equal a full digest, so such a file is always listed.
    if (loaded && (options.m_bShortDigests || options.m_bContent))
        rules.digestBytes = STORED_DIGEST_BYTES;
    return rules;
}

bool SameDigest(const unsigned char* a, const unsigned char* b, int bytes)
{
    return std::memcmp(a, b, static_cast<size_t>(bytes)) == 0;
}

Verdict Decide(const CAttributes& source, const CAttributes& snapshot, const DecisionRules& rules)
{
    if (!SameSize(source.m_nSize, snapshot.m_nSize, rules.cutSizes))
        return Verdict::SizeChanged;
    const bool contentDecides = rules.content && snapshot.HasDigest();
    if (!contentDecides && SameMetadata(source, snapshot, rules))
        return Verdict::Unchanged;
    if (!snapshot.HasDigest())
        return source.HasDigest() ? Verdict::Changed : Verdict::ChangedToHash;
    if (source.HasDigest())
        return SameDigest(source.m_Digest, snapshot.m_Digest, rules.digestBytes) ? Verdict::Unchanged : Verdict::Changed;
    return Verdict::DigestDecides;
}

bool ModeChanged(const CAttributes& source, const CAttributes& snapshot)
{
    constexpr uint16_t kCarried = 01777;
    const bool known = (source.m_nMode & MODE_KNOWN) && (snapshot.m_nMode & MODE_KNOWN);
    return known && !source.IsLink() && (source.m_nMode & kCarried) != (snapshot.m_nMode & kCarried);
}
