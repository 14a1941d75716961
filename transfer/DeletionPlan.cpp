/*
 * Turns a row of the snapshot table into a removal, with all that goes with it, and a row of the
 * source table into a placement. Plan refuses a path outside the snapshot root or beneath a link,
 * then looks in the source for the same parent folder and, in it, a partner whose name matches
 * once case is ignored; the answer picks CaseRename or PlainRemoval. Both lookup tables are filled
 * on first use and kept, so the source table must not change between calls. The planner holds
 * references and views into the WorkerState, which must outlive it.
 */
#include "transfer/DeletionPlan.h"

#include <iterator>

#include "engine/CaseFold.h"
#include "engine/ReservedNames.h"
#include "engine/WorkerState.h"
#include "transfer/MovePlan.h"

namespace {

bool IsRealFolder(const CAttributes& entry) { return entry.IsFolder() && !entry.IsLink(); }

EntryKind KindOf(const CAttributes& entry)
{
    // The link test comes first because a link to a folder answers IsFolder as well; asked the
    // other way round it would pass for a folder and be walked.
    if (entry.IsLink())
        return entry.IsFolder() ? EntryKind::FolderLink : EntryKind::Link;
    return entry.IsFolder() ? EntryKind::Folder : EntryKind::File;
}

// Calls `visit` with the index of each entry of `folder` (-1: the root).
// A crafted table cannot make it loop: children come after their folder.
template <typename Visit>
void ForEachChild(const CItemTable& table, int folder, Visit visit)
{
    const int count = table.GetSize();
    // The root has no row of its own: its group starts at row 0, and with `folder` at -1 the test
    // child > folder holds from there on.
    const int first = folder < 0 ? 0 : table[folder].m_nFirstChild;
    for (int child = first; child > folder && InGroup(table, child, count, folder); ++child)
        visit(child);
}

Removal RemovalOf(const CItemTable& table, int index, RelativePath path)
{
    Removal removal;
    removal.m_path = std::move(path);
    removal.m_kind = KindOf(table[index]);
    removal.m_nIndex = index;
    return removal;
}

RelativePath Below(const RelativePath& folder, std::u16string_view name)
{
    RelativePath path = folder;
    path.emplace_back(name);
    return path;
}

// Joins the first `count` names, at most path.size(); one less than the size gives the parent
// folder, so the names a, b, c with 2 give a and b with one separator between.
std::u16string Joined(const RelativePath& path, size_t count)
{
    std::u16string text;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += PATH_SEPARATOR;
        text += path[i];
    }
    return text;
}

}  // namespace

RelativePath StagedPath(RelativePath path)
{
    // Only the last name is exchanged, so the staged entry lies beside its final place. The path
    // must hold at least one name, or back() is undefined.
    path.back() = StagingName(path.back()).Str();
    return path;
}

CDeletionPlanner::CDeletionPlanner(const WorkerState& state)
    : m_snapshot(state.m_SnapshotItems),
      m_source(state.m_SourceItems),
      m_sourceRoot(state.m_Source.m_strPath),
      m_snapshotRoot(state.m_Snapshot.m_strPath),
      m_separator(RootSeparator(state.m_Snapshot.m_strPath)),
      m_movedAway(MovedAwayEntries(state))
{
}

// `failure` is written only on the two refusals, so a caller may set its own text beforehand and
// use it for later errors.
std::optional<Removal> CDeletionPlanner::Plan(int index, const char16_t*& failure)
{
    const CAttributes& entry = m_snapshot[index];
    auto path = NamesBelowRoot(entry.PathView(), m_snapshotRoot, m_separator);
    if (!path) {
        failure = OUTSIDE_ROOT;
        return std::nullopt;
    }
    if (InsideLink(index)) {
        failure = INSIDE_LINK;
        return std::nullopt;
    }
    // No such folder (nullopt) and the root (-1) are different answers; only the first skips the
    // search for a partner.
    const auto folder = SourceFolder(*path);
    const int partner = folder ? CasePartner(*folder, index) : -1;
    if (partner >= 0)
        return CaseRename(index, std::move(*path), partner);
    return PlainRemoval(index, std::move(*path));
}

std::optional<Placement> CDeletionPlanner::PlanPlacement(int index) const
{
    auto path = SourcePath(index);
    if (!path)
        return std::nullopt;
    // m_from stays empty, which makes PlacedFrom fall back to the staged name.
    return Placement{std::move(*path), m_source[index].IsLink()};
}

std::optional<RelativePath> CDeletionPlanner::SourcePath(int index) const
{
    return NamesBelowRoot(m_source[index].PathView(), m_sourceRoot, PATH_SEPARATOR);
}

// The result is flat: what lies at any depth below the folder goes into the one m_contents list,
// and the items there have no contents of their own.
Removal CDeletionPlanner::PlainRemoval(int index, RelativePath path) const
{
    Removal removal = RemovalOf(m_snapshot, index, std::move(path));
    if (removal.m_kind != EntryKind::Folder)
        return removal;
    std::vector<Removal> files;
    std::vector<Removal> links;
    std::vector<Removal> folders;  // outermost first
    // The list grows while it is walked: round 0 takes the entry itself, round n the nth folder
    // found. If a holds b and b holds c, `folders` becomes b, c and the loop ends after round 2.
    for (size_t next = 0; next <= folders.size(); ++next) {
        const Removal& folder = next == 0 ? removal : folders[next - 1];
        // Copied: the vector that holds the folder grows below.
        const int folderIndex = folder.m_nIndex;
        const RelativePath folderPath = folder.m_path;
        ForEachChild(m_snapshot, folderIndex, [&](int child) {
            if (m_movedAway[static_cast<size_t>(child)])
                return;  // moved before the deletions; where it could not move, it stays
            Removal inside = RemovalOf(m_snapshot, child, Below(folderPath, m_snapshot[child].NameView()));
            switch (inside.m_kind) {
            case EntryKind::File: files.push_back(std::move(inside)); break;
            case EntryKind::Folder: folders.push_back(std::move(inside)); break;
            case EntryKind::Link:
            case EntryKind::FolderLink: links.push_back(std::move(inside)); break;
            }
        });
    }
    removal.m_contents = std::move(files);
    std::move(links.begin(), links.end(), std::back_inserter(removal.m_contents));
    // The walk finds a folder before those inside it, so the reversed order (c, then b) lets each
    // folder be empty by its turn.
    std::move(folders.rbegin(), folders.rend(), std::back_inserter(removal.m_contents));
    return removal;
}

Removal CDeletionPlanner::CaseRename(int index, RelativePath path, int partner)
{
    Removal removal = PlainRemoval(index, path);
    const auto partnerPath = SourcePath(partner);
    // When the partner's path cannot be cut below the source root, the entry's own path stands in,
    // so m_partner is set either way and still marks a case rename.
    removal.m_partner = partnerPath ? *partnerPath : path;
    removal.m_bPartnerLink = m_source[partner].IsLink();
    if (!IsRealFolder(m_snapshot[index]))
        return removal;
    // The children are paired with those of the partner folder. One whose name did not change
    // folds to the same text, so it finds its partner too and becomes a CaseRename, not a plain
    // removal.
    ForEachChild(m_snapshot, index, [&](int child) {
        RelativePath childPath = Below(path, m_snapshot[child].NameView());
        const int childPartner = CasePartner(partner, child);
        removal.m_inside.push_back(childPartner >= 0 ? CaseRename(child, std::move(childPath), childPartner)
                                                     : PlainRemoval(child, std::move(childPath)));
    });
    return removal;
}

bool CDeletionPlanner::InsideLink(int index) const
{
    // The entry itself is not tested, since a link may be removed but nothing below one. Requiring
    // parent < child makes the row numbers fall at each step, so parents that form a ring cannot
    // keep the loop running.
    for (int child = index, parent = m_snapshot[index].m_nParent; parent >= 0 && parent < child;
         child = parent, parent = m_snapshot[parent].m_nParent) {
        if (m_snapshot[parent].IsLink())
            return true;
    }
    return false;
}

std::optional<int> CDeletionPlanner::SourceFolder(const RelativePath& path)
{
    if (path.size() == 1)
        return -1;
    if (!m_bFoldersIndexed) {
        m_bFoldersIndexed = true;
        for (int i = 0; i < m_source.GetSize(); ++i) {
            const std::u16string_view sourcePath = m_source[i].PathView();
            // The root test must come before the cut, as substr throws when it starts past the
            // end. With the root /src, /src/a/b is cut at 5 and gives a/b. The keys are views, not
            // copies.
            if (IsRealFolder(m_source[i]) && IsBelowRoot(sourcePath, m_sourceRoot))
                m_sourceFolders.emplace(sourcePath.substr(m_sourceRoot.size() + 1), i);
        }
    }
    // Only a folder of exactly the same spelling is found; below a folder renamed in case,
    // CaseRename pairs the children itself.
    const auto found = m_sourceFolders.find(Joined(path, path.size() - 1));
    if (found == m_sourceFolders.end())
        return std::nullopt;
    return found->second;
}

int CDeletionPlanner::CasePartner(int folder, int index)
{
    // A folder's children are folded at the first question about it; an empty folder gets its
    // entry too and is not scanned again.
    const auto emplaced = m_foldedChildren.try_emplace(folder);
    const auto children = emplaced.first;
    if (emplaced.second) {
        ForEachChild(m_source, folder,
                     [&](int child) { children->second.emplace(FoldCase(m_source[child].NameView()), child); });
    }
    const CAttributes& entry = m_snapshot[index];
    // Several source names can fold alike, such as Readme and README, hence a range. Which one of
    // the right kind is returned is not fixed.
    const auto [first, last] = children->second.equal_range(FoldCase(entry.NameView()));
    for (auto candidate = first; candidate != last; ++candidate) {
        // Links count with files here: a file and a link to a folder can be partners, a link and a
        // real folder cannot.
        const CAttributes& partner = m_source[candidate->second];
        // Of another kind it is a kind change, never the same entry.
        if (IsRealFolder(partner) == IsRealFolder(entry))
            return candidate->second;
    }
    return -1;
}
