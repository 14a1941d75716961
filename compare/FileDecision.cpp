#include "compare/FileDecision.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int64_t kHour = 3600;

bool SameMetadata(const CAttributes& source, const CAttributes& snapshot, const DecisionRules& rules)
{
    return source.m_dwAttributes == snapshot.m_dwAttributes &&
           (rules.ignoreCreationTime || SameTime(source.m_tCreated, snapshot.m_tCreated, rules)) &&
           SameTime(source.m_tModified, snapshot.m_tModified, rules);
}

int64_t Distance(int64_t a, int64_t b) { return a > b ? a - b : b - a; }

}  // namespace

bool SameTime(int64_t a, int64_t b, const DecisionRules& rules)
{
    if (a == b)
        return true;
    if (a < 0 || b < 0)
        return false;
    const int64_t apart = Distance(a, b);
    for (int64_t hours = 0; hours <= rules.timeShiftHours; ++hours) {
        if (Distance(apart, hours * kHour) <= rules.timeWindow)
            return true;
    }
    return false;
}

std::optional<TimeFix> TimeFixOf(const CAttributes& source, const CAttributes& snapshot, const DecisionRules& rules)
{
    const bool digestsAgree = !source.HasDigest() || !snapshot.HasDigest() ||
                              SameDigest(source.m_Digest, snapshot.m_Digest, STORED_DIGEST_BYTES);
    if (!SameSize(source.m_nSize, snapshot.m_nSize, rules.cutSizes) || !digestsAgree ||
        source.m_dwAttributes != snapshot.m_dwAttributes)
        return std::nullopt;
    TimeFix fix;
    fix.creation = !rules.ignoreCreationTime && !SameTime(source.m_tCreated, snapshot.m_tCreated, rules);
    if (SameTime(source.m_tModified, snapshot.m_tModified, rules))
        return fix;
    DecisionRules wider = rules;
    wider.timeWindow = std::max<int64_t>(rules.timeWindow, 1);
    fix.second = true;
    if (SameTime(source.m_tModified, snapshot.m_tModified, wider))
        return fix;
    // Whole hours apart: the shift alone, or with the window.
    wider = rules;
    wider.timeShiftHours = std::max<int64_t>(rules.timeShiftHours, 1);
    fix.hours = true;
    fix.second = false;
    if (SameTime(source.m_tModified, snapshot.m_tModified, wider))
        return fix;
    wider.timeWindow = std::max<int64_t>(rules.timeWindow, 1);
    fix.second = true;
    if (SameTime(source.m_tModified, snapshot.m_tModified, wider))
        return fix;
    return std::nullopt;
}

DecisionRules RulesFor(const CompareOptions& options, const FolderSummary& source, const FolderSummary& snapshot)
{
    const bool loaded = source.m_bLoaded || snapshot.m_bLoaded;
    DecisionRules rules;
    rules.cutSizes = loaded;
    rules.ignoreCreationTime = options.m_bIgnoreCreationTime;
    rules.content = options.m_bContent;
    rules.timeWindow = options.m_nModifyWindow;
    rules.timeShiftHours = options.m_nTimeShiftHours;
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
