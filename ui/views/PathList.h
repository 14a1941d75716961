#pragma once
// Paths of listed entries, copied out of their table into one buffer, so
// they outlive later changes of the table. A path that begins with the
// table's root keeps only the rest; the root is held once.

#include <QString>
#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/Attributes.h"

class CPathList {
public:
    // The paths of the entries of `table` that `list` names, in list order.
    void Assign(const CItemTable& table, const CIndexList& list, std::u16string_view root);
    int GetSize() const { return static_cast<int>(m_bRooted.size()); }
    QString GetAt(int k) const;  // 0 <= k < GetSize()

private:
    QString m_strRoot;
    std::vector<char16_t> m_Text;
    std::vector<size_t> m_Start;   // each path's start in m_Text, then the end
    std::vector<bool> m_bRooted;   // the path begins with the root
};
