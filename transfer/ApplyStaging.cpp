// The staging step of an apply whose transfer check left the digests to
// the placing: every file to place is first written beside its final place
// under its temporary name and checked on its way. A damaged transfer is so
// found before the target changes: the staged files and the folders made
// for them are removed again, and the apply is refused. Files that cannot
// be staged (below a folder that takes the place of a file, in a folder
// that refuses writes, on a full disk) are checked by reading them.

#include <cerrno>
#include <cstring>

#include "engine/platform/SystemError.h"
#include "transfer/ApplyDigest.h"
#include "transfer/ApplyJob.h"

bool CApplyJob::StageFiles()
{
    const ManifestTable<ManifestEntry>& entries = m_manifest.entries;
    std::string unstageable;  // a folder, with its separator, whose entries are only checked
    bool damaged = false;
    for (size_t k = 0; k < entries.size() && !damaged && !Stopped(); ++k) {
        const bool below = !unstageable.empty() && entries.PathBytes(k).starts_with(unstageable);
        if (!below)
            unstageable.clear();
        const ManifestEntry entry = entries[k];
        if (entry.kind == ManifestKind::Folder && !below && !StageFolder(entry, k))
            unstageable = std::string(entries.PathBytes(k)) + '/';
        else if (entry.kind == ManifestKind::File)
            damaged = !StageOrCheck(entry, k, !below);
    }
    return EndStaging(damaged);
}

// True when the folder stands, or was made, to take staged files.
bool CApplyJob::StageFolder(const ManifestEntry& folder, size_t index)
{
    EntryStatus status;
    if (m_target.Describe(folder.path, status))
        return status.kind == EntryKind::Folder;
    if (GetLastError() != ENOENT || !MakeFolder(folder.path, folder.permissions))
        return false;
    m_stagedFolders.push_back(index);
    return true;
}

bool CApplyJob::StageOrCheck(const ManifestEntry& file, size_t index, bool stageable)
{
    if (!file.hasDigest)
        return true;  // nothing to check it by
    if (stageable) {
        EntryStatus status;
        const std::optional<ManifestRecord> record = RecordAt(file.path);
        const Fit fit = FitOf(file.path, &file, record ? &*record : nullptr, status);
        if (fit == Fit::AsIncoming)
            return true;
        CString failure;
        switch (fit == Fit::Unreachable ? Placement::Failed : StageFile(ContextFor(file), file, failure)) {
        case Placement::Placed:
            m_stage[index] = Stage::Staged;
            return true;
        case Placement::Damaged:
            m_outcome.errors.push_back(failure);
            return false;
        case Placement::Blocked:
            m_stage[index] = Stage::Blocked;
            m_outcome.kept.push_back(failure);
            return true;
        case Placement::Stopped:
            return true;
        case Placement::Failed:
            break;  // placing it will tell why
        }
    }
    return DigestAgrees(file);
}

bool CApplyJob::DigestAgrees(const ManifestEntry& file)
{
    unsigned char digest[16];
    if (ReadTransferDigest(m_transfer, file, digest, [this] { return Stopped(); }) &&
        std::memcmp(digest, file.digest, sizeof digest) == 0)
        return true;
    if (GetLastError() == ECANCELED && Stopped())
        return true;
    Error(m_strTransfer + PATH_SEPARATOR + file.transferPath, u"damaged: its content is not what the copy wrote");
    return false;
}

bool CApplyJob::EndStaging(bool damaged)
{
    if (!damaged && !Stopped())
        return true;
    UndoStaging();
    if (damaged)
        m_outcome.end = ApplyOutcome::End::TransferRefused;
    return false;
}

void CApplyJob::UndoStaging()
{
    DropStagedLeft();
    for (auto folder = m_stagedFolders.rbegin(); folder != m_stagedFolders.rend(); ++folder)
        m_target.Remove(m_manifest.entries[*folder].path, true);
    m_stagedFolders.clear();
}

void CApplyJob::DropStagedLeft()
{
    for (size_t k = 0; k < m_stage.size(); ++k) {
        if (m_stage[k] != Stage::Staged)
            continue;
        const ManifestEntry file = m_manifest.entries[k];
        DropStaged(ContextFor(file), file);
        m_stage[k] = Stage::None;
    }
}
