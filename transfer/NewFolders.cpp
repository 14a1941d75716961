#include "transfer/NewFolders.h"

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_set>

#include "engine/RootPath.h"
#include "engine/WorkerState.h"
#include "transfer/MovePlan.h"

namespace {

// A path below its root, names joined by '/', as one hash: the set of the
// snapshot's folders stays small however long their paths.
size_t HashBelowRoot(std::u16string_view path, std::u16string_view root)
{
    const char16_t separator = RootSeparator(root);
    if (!IsBelowRoot(path, root, separator))
        return 0;
    std::u16string relative(path.substr(root.size() + 1));
    if (separator != u'/')
        std::replace(relative.begin(), relative.end(), separator, u'/');
    return std::hash<std::u16string>{}(relative);
}

bool IsFolder(const CAttributes& item) { return item.IsFolder() && !item.IsLink(); }

}  // namespace

std::vector<int> NewSourceFolders(const WorkerState& state)
{
    std::unordered_set<size_t> known;
    const CString& snapshotRoot = state.m_Snapshot.m_strPath;
    for (const CAttributes& item : state.m_SnapshotItems) {
        if (IsFolder(item))
            known.insert(HashBelowRoot(item.PathView(), snapshotRoot.Str()));
    }
    std::vector<int> folders;
    const CString& sourceRoot = state.m_Source.m_strPath;
    // A folder that moved whole is the target's own, under its new name.
    const std::vector<bool> movedIn = MovedInEntries(state);
    for (int k = 0; k < state.m_SourceItems.GetSize(); ++k) {
        const CAttributes& item = state.m_SourceItems[k];
        if (IsFolder(item) && !movedIn[static_cast<size_t>(k)] &&
            !known.contains(HashBelowRoot(item.PathView(), sourceRoot.Str())))
            folders.push_back(k);
    }
    return folders;
}
