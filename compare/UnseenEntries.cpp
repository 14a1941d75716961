/*
 * Sorts the walk's failures into two lists once, so that each later question about a folder and a
 * name takes two binary searches.
 */
#include "compare/UnseenEntries.h"

#include <algorithm>

CUnseenEntries::CUnseenEntries(const std::vector<WalkFailure>& failures)
{
    for (const WalkFailure& failure : failures) {
        if (failure.m_bListing) {
            m_unlisted.push_back(failure.m_nIndex);
        } else {
            const std::u16string& path = failure.m_strPath.Str();
            // Without a separator rfind gives npos, and npos + 1 is 0: the whole path is the name.
            m_undescribed.emplace_back(failure.m_nIndex, path.substr(path.rfind(PATH_SEPARATOR) + 1));
        }
    }
    std::sort(m_unlisted.begin(), m_unlisted.end());
    std::sort(m_undescribed.begin(), m_undescribed.end());
}

bool CUnseenEntries::Hides(int folder, std::u16string_view name) const
{
    if (std::binary_search(m_unlisted.begin(), m_unlisted.end(), folder))
        return true;
    // Must order as the pairs' own operator< did in the sort: parent first, then name.
    const auto before = [](const std::pair<int, std::u16string>& entry, std::pair<int, std::u16string_view> key) {
        return entry.first != key.first ? entry.first < key.first : std::u16string_view(entry.second) < key.second;
    };
    const auto at = std::lower_bound(m_undescribed.begin(), m_undescribed.end(), std::pair(folder, name), before);
    return at != m_undescribed.end() && at->first == folder && at->second == name;
}
