/*
 * Compares a source table with a snapshot table by plain recursion and gives the expected lists,
 * marks, digests and warnings for the tests. Compare makes two passes over the folder levels:
 * FindChanges pairs source entries with snapshot entries and lists what is new or changed, then
 * FindVanished goes the other way and lists what is gone. Both passes use FindPartner and share
 * m_marks, which is sized anew for the second pass because it then stands for the other table.
 * Options and summaries have to be set before Compare. It changes the tables in place, so a second
 * run would start from the digests and marks of the first.
 */
#include "tests/compare/LinearOracle.h"

#include <cstring>

#include "compare/WalkWarnings.h"
#include "engine/RootPath.h"
#include "engine/platform/IoBuffer.h"
#include "engine/platform/RootedFolder.h"
#include "engine/platform/SystemError.h"
#include "store/FileDigest.h"

namespace {

// Read as the comparison reads: below the source's root, folder by folder.
int DigestBelowRoot(const CString& root, const CAttributes& a, unsigned char* digest)
{
    // Opens the root anew for every digest, which is slow but leaves no state between files. The
    // result is 0 or the system's error code, which DecideFile passes on to the warning.
    CRootedFolder tree;
    tree.KeepFoldersOpen();
    if (!tree.Open(root))
        return GetLastError();
    const IoBuffer buffer = AllocateIoBuffer(DIGEST_BLOCK);
    return GetEntryDigest(tree, PathBelowRoot(a.GetPath(), root), a.GetPath(), a.IsLink(), digest, buffer.get(), {});
}


// One byte other than zero is enough, so a digest cut to four bytes counts as present as well.
bool Present(const unsigned char* digest)
{
    for (int k = 0; k < DIGEST_SIZE; ++k) {
        if (digest[k] != 0)
            return true;
    }
    return false;
}

}  // namespace

// The order of the tests matters: a folder that also has the link bit is a folder, and a link is
// not taken for special. The 0x04 bit counts only below a POSIX root.
CLinearOracle::Kind CLinearOracle::KindIn(const CAttributes& item, const FolderSummary& summary)
{
    if (item.m_dwAttributes & 0x10)
        return Kind::Folder;
    if (item.m_dwAttributes & 0x400)
        return Kind::Link;
    if ((item.m_dwAttributes & 0x04) && IsPosixRoot(summary.m_strPath))
        return Kind::Special;
    return Kind::File;
}

// Lists a source entry that has no partner of its kind. The mark is 1 for a new name and
// CHANGED_KIND where the name existed as another kind.
void CLinearOracle::ListNew(int source, int32_t mark)
{
    CAttributes& a = m_source[source];
    switch (KindIn(a, m_sourceSummary)) {
    case Kind::Special:
        return;
    case Kind::Folder:
        // A folder that is merely new keeps its m_bChanged; only a change of kind is recorded on
        // it. Its content is listed in both cases.
        if (mark != 1)
            a.m_bChanged = mark;
        AddNewFolder(source);
        return;
    default:
        m_copy.Add(source);
        a.m_bChanged = mark;
        std::memset(a.m_Digest, 0, DIGEST_SIZE);
    }
}

// Tells whether a name may be missing only because the walk failed: either the folder could not be
// listed at all, or the failure names this very entry by the last part of its path. Without this
// check, an unreadable file would be listed for deletion.
bool CLinearOracle::Unseen(int sourceFolder, const CString& name) const
{
    for (const WalkFailure& failure : m_sourceSummary.m_Failures) {
        if (failure.m_nIndex != sourceFolder)
            continue;
        if (failure.m_bListing || failure.m_strPath.Mid(failure.m_strPath.ReverseFind(u'/') + 1) == name)
            return true;
    }
    return false;
}

void CLinearOracle::Compare()
{
    m_warnings.RemoveAll();
    for (const WalkFailure& failure : m_sourceSummary.m_Failures)
        m_warnings.Add(WarningLine(failure));
    m_copy.RemoveAll();
    m_delete.RemoveAll();
    // An empty source ends the comparison with a warning. Going on would list the whole snapshot
    // as vanished.
    if (m_source.GetSize() == 0) {
        if (m_snapshot.GetSize() > 0)
            m_warnings.Add(EmptySourceLine(m_sourceSummary.m_strPath));
        return;
    }
    m_marks.assign(static_cast<size_t>(m_snapshot.GetSize()), 0);
    FindChanges(0, 0, -1, -1);
    if (m_snapshot.GetSize() == 0)
        return;
    m_marks.assign(static_cast<size_t>(m_source.GetSize()), 0);
    FindVanished(0, 0, -1, -1);
}

// The children of a folder lie next to each other, so the search ends at the first entry with
// another parent. Marked entries are skipped, which pairs duplicate names one to one: the second
// "a" gets the second "a". A folder without children has a negative start.
int CLinearOracle::FindPartner(const CItemTable& partners, int count, int start, int parent, const CAttributes& item) const
{
    if (start < 0)
        return -1;
    for (int i = start; i < count && partners[i].m_nParent == parent; ++i) {
        if (m_marks[static_cast<size_t>(i)] == 0 && partners[i].GetName() == item.GetName())
            return i;
    }
    return -1;
}

void CLinearOracle::FindChanges(int sourceStart, int snapshotStart, int sourceParent, int snapshotParent)
{
    const int count = m_source.GetSize();
    if (sourceStart < 0 || sourceStart >= count)
        return;
    for (int a = sourceStart; a < count && m_source[a].m_nParent == sourceParent; ++a) {
        const int i = FindPartner(m_snapshot, m_snapshot.GetSize(), snapshotStart, snapshotParent, m_source[a]);
        if (i < 0) {
            ListNew(a, 1);
            continue;
        }
        // Set before the kinds are looked at, so that a partner of another kind is used up too.
        m_marks[static_cast<size_t>(i)] = 1;
        const Kind kind = KindIn(m_source[a], m_sourceSummary);
        if (kind == Kind::Special)
            continue;
        if (kind != KindIn(m_snapshot[i], m_snapshotSummary))
            ListNew(a, CHANGED_KIND);
        else if (kind == Kind::Folder)
            FindChanges(m_source[a].m_nFirstChild, m_snapshot[i].m_nFirstChild, a, i);
        else
            DecideFile(a, i);
    }
}

void CLinearOracle::DecideFile(int source, int snapshot)
{
    CAttributes& a = m_source[source];
    CAttributes& i = m_snapshot[snapshot];
    // A table read from a snapshot file knows the low 32 bits of each size
    // and four bytes of each digest.
    const bool loaded = m_sourceSummary.m_bLoaded || m_snapshotSummary.m_bLoaded;
    const size_t digestBytes = loaded && (m_options.m_bShortDigests || m_options.m_bContent) ? 4 : DIGEST_SIZE;
    // For a loaded table, sizes of 3 and 4294967299 count as equal, since their low 32 bits are
    // the same.
    const bool sameSize = loaded ? static_cast<uint32_t>(a.m_nSize) == static_cast<uint32_t>(i.m_nSize) : a.m_nSize == i.m_nSize;
    const bool sameTimes = a.m_dwAttributes == i.m_dwAttributes &&
                           (m_options.m_bIgnoreCreationTime || a.m_tCreated == i.m_tCreated) && a.m_tModified == i.m_tModified;
    bool changed;
    if (!sameSize) {
        changed = true;
        std::memset(a.m_Digest, 0, DIGEST_SIZE);
    } else if (sameTimes && !(m_options.m_bContent && Present(i.m_Digest))) {
        changed = false;
    } else if (!Present(i.m_Digest) && !Present(a.m_Digest)) {
        unsigned char digest[DIGEST_SIZE];
        // The digest is only wanted for the record here. With nothing to compare it to, the file
        // is changed whether or not the read works, so a failure gives no warning.
        if (DigestBelowRoot(m_sourceSummary.m_strPath, a, digest) == 0)
            std::memcpy(a.m_Digest, digest, DIGEST_SIZE);
        changed = true;
    } else if (!Present(i.m_Digest)) {
        changed = true;
    } else if (Present(a.m_Digest)) {
        changed = std::memcmp(a.m_Digest, i.m_Digest, digestBytes) != 0;
    } else {
        unsigned char digest[DIGEST_SIZE];
        if (const int error = DigestBelowRoot(m_sourceSummary.m_strPath, a, digest)) {
            // Content that cannot be read cannot be copied either, so the file stays off the copy
            // list and keeps the snapshot's digest.
            changed = false;
            m_warnings.Add(UnreadDigestLine(a.GetPath(), error));
        } else {
            std::memcpy(a.m_Digest, digest, DIGEST_SIZE);
            changed = std::memcmp(a.m_Digest, i.m_Digest, digestBytes) != 0;
        }
    }
    if (changed) {
        m_copy.Add(source);
        a.m_bChanged = 1;
        i.m_bChanged = 1;
    } else {
        std::memcpy(a.m_Digest, i.m_Digest, DIGEST_SIZE);
    }
}

// Calls back into ListNew, which comes here again for subfolders. The children get mark 1 even
// when the folder itself has CHANGED_KIND.
void CLinearOracle::AddNewFolder(int folder)
{
    const int count = m_source.GetSize();
    for (int d = m_source[folder].m_nFirstChild; d >= 0 && d < count && m_source[d].m_nParent == folder; ++d)
        ListNew(d, 1);
}

void CLinearOracle::FindVanished(int sourceStart, int snapshotStart, int sourceParent, int snapshotParent)
{
    const int count = m_snapshot.GetSize();
    if (snapshotStart < 0 || snapshotStart >= count)
        return;
    for (int e = snapshotStart; e < count && m_snapshot[e].m_nParent == snapshotParent; ++e) {
        const int j = FindPartner(m_source, m_source.GetSize(), sourceStart, sourceParent, m_snapshot[e]);
        const Kind kind = KindIn(m_snapshot[e], m_snapshotSummary);
        bool vanished = j < 0 && kind != Kind::Special && !Unseen(sourceParent, m_snapshot[e].GetName());
        if (j >= 0) {
            m_marks[static_cast<size_t>(j)] = 1;
            const Kind partnerKind = KindIn(m_source[j], m_sourceSummary);
            if (partnerKind != Kind::Special && partnerKind != kind)
                vanished = true;
            else if (kind == Kind::Folder && partnerKind == Kind::Folder)
                FindVanished(m_source[j].m_nFirstChild, m_snapshot[e].m_nFirstChild, j, e);
        }
        // A vanished folder is listed alone; the recursion does not enter it, so its content adds
        // no entries of its own.
        if (vanished) {
            m_snapshot[e].m_bVanished = 1;
            m_delete.Add(e);
        }
    }
}
