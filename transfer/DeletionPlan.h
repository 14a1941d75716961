#pragma once
// What the deletion scripts do on the target, worked out once from the two
// tables; each script then writes it in the language of its interpreter.
//
// A vanished entry is removed as what the snapshot says it is: a link as a
// link, never walked; a folder only for what the snapshot recorded in it,
// entry by entry, then each folder once it is empty, so that what the
// target gained since stays. An entry whose name differs only in letter
// case from one that the source holds (a case rename) is, on a target that
// ignores case, the entry that the copy has just replaced: it is removed
// only where it is another entry.

#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Attributes.h"
#include "engine/RootPath.h"

struct WorkerState;

enum class EntryKind { File, Folder, Link, FolderLink };

struct Removal {
    RelativePath m_path;
    EntryKind m_kind = EntryKind::File;
    int m_nIndex = -1;  // in the snapshot table
    // A folder: every entry the snapshot recorded below it, each removed on
    // its own: the files, then the links (a walk on Windows went through
    // folder links: nothing below one), then the folders, innermost first.
    std::vector<Removal> m_contents{};
    // A case rename: the path under which the source holds the entry.
    std::optional<RelativePath> m_partner{};
    bool m_bPartnerLink = false;
    // A case-renamed folder: what vanished inside it.
    std::vector<Removal> m_inside{};
};

// Where the copy put the new entry of a kind change that belongs at `path`.
RelativePath StagedPath(RelativePath path);

// An entry of the source that changed its kind: the copy staged it, the
// scripts move it into place after the deletions. Or one that travels
// under a transfer name: m_from names it (beside m_path, whose folders are
// in place by then).
struct Placement {
    RelativePath m_path;
    bool m_bLink = false;
    RelativePath m_from{};  // empty: the staged name, StagedPath(m_path)
};

// Where the placement's entry lies in the transfer.
inline RelativePath PlacedFrom(const Placement& placement)
{
    return placement.m_from.empty() ? StagedPath(placement.m_path) : placement.m_from;
}

// Why a vanished entry gets no removal; the text follows its path in the
// error line.
inline constexpr char16_t OUTSIDE_ROOT[] = u" - путь вне папки снимка, не записан в скрипт удаления";
inline constexpr char16_t INSIDE_LINK[] = u" - путь проходит через ссылку, не записан в скрипт удаления";


class CDeletionPlanner {
public:
    explicit CDeletionPlanner(const WorkerState& state);

    // The removal of the snapshot entry `index`; nullopt with `failure` set
    // to one of the texts above when it may have none.
    std::optional<Removal> Plan(int index, const char16_t*& failure);

    // The placement of the source entry `index`; nullopt when its path
    // could lead out of the root.
    std::optional<Placement> PlanPlacement(int index) const;

private:
    std::optional<RelativePath> SourcePath(int index) const;
    Removal PlainRemoval(int index, RelativePath path) const;
    Removal CaseRename(int index, RelativePath path, int partner);
    bool InsideLink(int index) const;
    // The source folder at `path` (-1 the root), or nullopt.
    std::optional<int> SourceFolder(const RelativePath& path);
    // The source entry in `folder` named like the snapshot entry `index`,
    // ignoring case, and of its kind (folder or not); -1 when none.
    int CasePartner(int folder, int index);

    const CItemTable& m_snapshot;
    const CItemTable& m_source;
    std::u16string_view m_sourceRoot;
    std::u16string_view m_snapshotRoot;
    char16_t m_separator;
    bool m_bFoldersIndexed = false;
    std::unordered_map<std::u16string_view, int> m_sourceFolders;  // by path below the root
    std::unordered_map<int, std::unordered_multimap<std::u16string, int>> m_foldedChildren;
    std::vector<bool> m_movedAway;  // by snapshot entry (transfer/MovePlan.h)
};
