#pragma once
// What the source walk could not see, as the search for vanished entries
// asks it: a folder it could not list may hold any name, and an entry it
// could not describe exists under its name although the table lacks it. A
// snapshot entry that either could hide is never taken for vanished.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Attributes.h"

class CUnseenEntries {
public:
    explicit CUnseenEntries(const std::vector<WalkFailure>& failures);

    // True when the source may hold an entry named `name` directly inside
    // source folder `folder` (-1: the root) that the table does not show.
    bool Hides(int folder, std::u16string_view name) const;

private:
    std::vector<int> m_unlisted;                               // sorted folder indexes
    std::vector<std::pair<int, std::u16string>> m_undescribed;  // sorted (parent, name)
};
