// The moves of a transfer on the target. A file moves only while it is the
// one the snapshot saw: its size and time, and its MD5 read on the target
// equal to the incoming version's; otherwise it stays where it is and is
// named as not moved, so that no wrong file ever takes the new name. A
// folder that moved whole is renamed in one step when everything in it is
// as recorded and nothing else is there; else its files move one by one
// and its old folders go once they are empty.

#include <cerrno>
#include <cstring>

#include "engine/platform/SystemError.h"
#include "transfer/ApplyDigest.h"
#include "transfer/ApplyJob.h"

namespace {

CString ParentOf(const CString& path)
{
    const int slash = path.ReverseFind(PATH_SEPARATOR);
    return slash < 0 ? CString() : path.Left(slash);
}

// `path` inside `folder`, as "folder/rest".
bool IsInside(const CString& path, const CString& folder)
{
    return path.GetLength() > folder.GetLength() + 1 && path.StartsWith((folder + PATH_SEPARATOR).Str());
}

}  // namespace

void CApplyJob::PerformMoves()
{
    const std::vector<ManifestMove>& moves = m_manifest.moves;
    for (size_t k = 0; k < moves.size() && !Stopped();) {
        if (moves[k].kind != ManifestKind::Folder) {
            MoveFile(moves[k++]);
            continue;
        }
        const size_t end = EndOfFolderMove(k);
        if (!MoveFolderWhole(k, end))
            MoveOneByOne(k, end);
        k = end;
    }
}

// The moves after `folder` that lie inside it on both sides.
size_t CApplyJob::EndOfFolderMove(size_t folder) const
{
    const std::vector<ManifestMove>& moves = m_manifest.moves;
    const ManifestMove& outer = moves[folder];
    size_t end = folder + 1;
    while (end < moves.size() && IsInside(moves[end].path, outer.path) && IsInside(moves[end].from, outer.from) &&
           moves[end].path.Mid(outer.path.GetLength()) == moves[end].from.Mid(outer.from.GetLength()))
        ++end;
    return end;
}

bool CApplyJob::MoveFolderWhole(size_t folder, size_t end)
{
    const std::vector<ManifestMove>& moves = m_manifest.moves;
    const ManifestMove& outer = moves[folder];
    EntryStatus status;
    if (!m_target.Describe(outer.from, status) || status.kind != EntryKind::Folder || m_target.Describe(outer.path, status))
        return false;
    // Every entry as recorded, and each folder holding no more than its recorded entries.
    for (size_t k = folder; k < end; ++k) {
        const ManifestMove& move = moves[k];
        if (!m_target.Describe(move.from, status))
            return false;
        if (move.kind == ManifestKind::File) {
            if (!HoldsMovedFile(move.from, move, status))
                return false;
            continue;
        }
        std::vector<CString> names;
        if (status.kind != EntryKind::Folder || !m_target.List(move.from, names))
            return false;
        size_t recorded = 0;
        for (size_t inner = k + 1; inner < end; ++inner)
            recorded += ParentOf(moves[inner].from) == move.from ? 1 : 0;
        if (names.size() != recorded)
            return false;
    }
    if (m_options.dryRun) {
        Plan(u"move " + outer.from + u" -> " + outer.path);
        ++m_outcome.moved;
        return true;
    }
    if (!MakeParentFolders(outer.path) || !m_target.Rename(outer.from, outer.path, false))
        return false;
    ++m_outcome.moved;
    // Innermost first: a folder without write permission must not refuse the modes below it.
    for (size_t k = end; k-- > folder;) {
        const ManifestMove& move = moves[k];
        const bool set = move.kind == ManifestKind::Folder ? m_target.SetFolderPermissions(move.path, move.permissions)
                                                           : m_target.SetFilePermissions(move.path, move.permissions);
        if (!set)
            Error(m_strTarget + PATH_SEPARATOR + move.path, FormatSystemError());
    }
    return true;
}

void CApplyJob::MoveOneByOne(size_t folder, size_t end)
{
    const std::vector<ManifestMove>& moves = m_manifest.moves;
    for (size_t k = folder; k < end; ++k) {
        const ManifestMove& move = moves[k];
        int made = 0;
        if (move.kind == ManifestKind::File)
            MoveFile(move);
        else if (!m_options.dryRun && !m_target.MakeFolders(move.path, made))
            Error(m_strTarget + PATH_SEPARATOR + move.path, FormatSystemError());
    }
    for (size_t k = end; k-- > folder;) {
        const ManifestMove& move = moves[k];
        if (move.kind != ManifestKind::Folder)
            continue;
        if (!m_options.dryRun && !m_target.SetFolderPermissions(move.path, move.permissions))
            Error(m_strTarget + PATH_SEPARATOR + move.path, FormatSystemError());
        CString left;
        EntryStatus status;
        if (m_target.Describe(move.from, status) && status.kind == EntryKind::Folder &&
            !RemoveFolderIfEmptied(move.from, left) && !left.IsEmpty())
            m_outcome.kept.push_back(m_strTarget + PATH_SEPARATOR + move.from +
                                     u" - folder kept: it holds what did not move or what the snapshot did not record: " +
                                     left);
    }
}

void CApplyJob::MoveFile(const ManifestMove& move)
{
    EntryStatus status;
    if (!m_target.Describe(move.from, status)) {
        // A second run finds what the first one moved.
        EntryStatus there;
        if (GetLastError() == ENOENT && m_target.Describe(move.path, there) && HoldsMovedFile(move.path, move, there))
            ++m_outcome.inPlace;
        else
            NotMoved(move, u"it is not on the target");
        return;
    }
    if (!HoldsMovedFile(move.from, move, status)) {
        NotMoved(move, u"changed on the target since the snapshot, so it is kept as it is");
        return;
    }
    EntryStatus there;
    if (m_target.Describe(move.path, there) || GetLastError() != ENOENT) {
        NotMoved(move, u"the new name is taken on the target");
        return;
    }
    if (m_options.dryRun) {
        Plan(u"move " + move.from + u" -> " + move.path);
        ++m_outcome.moved;
        return;
    }
    if (!MakeParentFolders(move.path) || !m_target.Rename(move.from, move.path, false)) {
        NotMoved(move, FormatSystemError());
        return;
    }
    ++m_outcome.moved;
    if (status.permissions != move.permissions && !m_target.SetFilePermissions(move.path, move.permissions))
        Error(m_strTarget + PATH_SEPARATOR + move.path, FormatSystemError());
}

bool CApplyJob::HoldsMovedFile(const CString& path, const ManifestMove& move, const EntryStatus& status)
{
    unsigned char digest[16];
    return status.kind == EntryKind::File && status.size == move.size && status.modifiedSeconds == move.modifiedSeconds &&
           move.hasDigest && ReadEntryDigest(m_target, path, false, digest, m_options.stop) &&
           std::memcmp(digest, move.digest, sizeof digest) == 0;
}

// The folders on the way of a move that the transfer did not make yet get
// their modes when the incoming folders are put in place.
bool CApplyJob::MakeParentFolders(const CString& path)
{
    const CString parent = ParentOf(path);
    int made = 0;
    if (parent.IsEmpty() || m_target.MakeFolders(parent, made))
        return true;
    Error(m_strTarget + PATH_SEPARATOR + parent, FormatSystemError());
    return false;
}

void CApplyJob::NotMoved(const ManifestMove& move, const CString& reason)
{
    m_outcome.notMoved.push_back(m_strTarget + PATH_SEPARATOR + move.from + u" - not moved to " + move.path + u": " +
                                 reason);
}
