/*
 * Packs many paths into one text buffer, leaving out the root they share. Assign stores each
 * remainder end to end with its offset and a mark telling whether the root was cut off; GetAt cuts
 * the piece out and puts the root back.
 */
#include "ui/views/PathList.h"

#include <algorithm>
#include <cstring>

namespace {

bool BeginsWith(std::u16string_view path, std::u16string_view root)
{
    // The match need not end at a separator: with root "/a", "/ab" is kept as "b" and still joins
    // back correctly.
    return path.size() >= root.size() && std::memcmp(path.data(), root.data(), root.size() * sizeof(char16_t)) == 0;
}

}  // namespace

void CPathList::Assign(const CItemTable& table, const CIndexList& list, std::u16string_view root)
{
    m_strRoot = QString::fromUtf16(root.data(), static_cast<qsizetype>(root.size()));
    // Sized from the records alone, as if every path began with the root (a
    // walk's paths do), so each path's text is read once, by the copy.
    size_t units = 0;
    // Subtracted as signed numbers, so a path shorter than the root counts as 0 instead of
    // wrapping round. The sum is an estimate; the buffer grows if unrooted paths need more.
    for (const int index : list)
        units += static_cast<size_t>(std::max<int32_t>(table[index].m_nPathLen - static_cast<int32_t>(root.size()), 0));
    // Swapping with an empty vector releases the old memory before the new is reserved, which
    // clear() would not do.
    std::vector<char16_t>().swap(m_Text);
    m_Text.reserve(units);
    std::vector<size_t>().swap(m_Start);
    m_Start.reserve(static_cast<size_t>(list.GetSize()) + 1);
    std::vector<bool>().swap(m_bRooted);
    m_bRooted.reserve(static_cast<size_t>(list.GetSize()));
    for (const int index : list) {
        const std::u16string_view path = table[index].PathView();
        const bool rooted = BeginsWith(path, root);
        const std::u16string_view rest = rooted ? path.substr(root.size()) : path;
        m_Start.push_back(m_Text.size());
        m_bRooted.push_back(rooted);
        m_Text.insert(m_Text.end(), rest.begin(), rest.end());
    }
    // One closing offset, so that the last path also has an end. With root "/a", the paths
    // "/a/x.txt" and "/b" give the text "/x.txt/b" and the offsets 0, 6, 8.
    m_Start.push_back(m_Text.size());
}

QString CPathList::GetAt(int k) const
{
    // k must be below the number of paths assigned, since the offset after it is read too.
    const size_t start = m_Start[static_cast<size_t>(k)];
    const auto length = static_cast<qsizetype>(m_Start[static_cast<size_t>(k) + 1] - start);
    const QString rest = QString::fromUtf16(m_Text.data() + start, length);
    return m_bRooted[static_cast<size_t>(k)] ? m_strRoot + rest : rest;
}
