// The apply of a one-file transfer: its archive is read as one stream and
// never unpacked anywhere. Each part is first checked by size and MD5; then
// each file member is staged beside its final place (or, where it cannot be
// staged, only hashed) and checked against its manifest entry. A member the
// manifest does not list as an entry of the transfer is never written: the
// names come from the manifest, which holds only names below the root.
// Damage anywhere removes what was staged, and the apply is refused before
// the target changed. Links, folders and modes come from the manifest.

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/platform/SystemError.h"
#include "store/Md5.h"
#include "transfer/ApplyDigest.h"
#include "transfer/ApplyJob.h"
#include "transfer/TransferArchiveReader.h"

namespace {

constexpr size_t kBlock = size_t{1} << 20;

// A member's bytes as the staging reads a file of the transfer.
class CMemberBytes : public CIncomingBytes {
public:
    CMemberBytes(CTransferArchiveReader& reader, CString archive) : m_reader(reader), m_archive(std::move(archive)) {}
    bool Read(void* buffer, size_t count, size_t& got) override
    {
        if (m_reader.Read(buffer, count, got))
            return true;
        SetLastError(EIO);
        return false;
    }
    CString Current() const override { return m_archive + u" (" + m_reader.Problem() + u")"; }

private:
    CTransferArchiveReader& m_reader;
    CString m_archive;
};

bool KindsAgree(ArchiveMember::Kind member, ManifestKind entry)
{
    switch (member) {
    case ArchiveMember::Kind::File: return entry == ManifestKind::File;
    case ArchiveMember::Kind::Folder: return entry == ManifestKind::Folder;
    case ArchiveMember::Kind::Link: return entry == ManifestKind::Link;
    case ArchiveMember::Kind::Other: return false;
    }
    return false;
}

// Read to its end: the member is of the entry's size and digest. With
// `leftover`, `prefix` tells whether that file holds the member's first bytes.
bool MemberAgrees(CIncomingBytes& input, const ManifestEntry& entry, CRootedFile* leftover = nullptr,
                  bool* prefix = nullptr)
{
    const auto buffer = std::make_unique<unsigned char[]>(kBlock);
    const auto left = std::make_unique<unsigned char[]>(leftover ? kBlock : 0);
    bool compared = leftover != nullptr;  // the leftover's end not yet reached
    bool same = true;
    CMd5 md5;
    uint64_t total = 0;
    for (size_t got = kBlock; got == kBlock;) {
        if (!input.Read(buffer.get(), kBlock, got))
            return false;
        md5.Update(buffer.get(), got);
        total += got;
        size_t held = 0;
        if (compared && (!leftover->Read(left.get(), got, held) || std::memcmp(left.get(), buffer.get(), held) != 0))
            same = false;
        compared = compared && same && held == got;
    }
    if (prefix)
        *prefix = same;
    unsigned char digest[16];
    md5.Final(digest);
    return total == entry.size && (!entry.hasDigest || std::memcmp(digest, entry.digest, sizeof digest) == 0);
}

std::vector<CString> PartNamesOf(const Manifest& manifest)
{
    std::vector<CString> parts;
    for (const ArchivePart& part : manifest.archive)
        parts.push_back(part.name);
    return parts;
}

}  // namespace

// Sizes always; the MD5 of each part unless a dry run was not asked to verify.
TransferState CApplyJob::CheckArchiveParts()
{
    const bool digests = !m_options.dryRun || m_options.verify;
    bool whole = true;
    for (const ArchivePart& part : m_manifest.archive) {
        if (Stopped())
            return TransferState::Stopped;
        CString problem;
        EntryStatus status;
        unsigned char digest[16];
        if (!m_transfer.Describe(part.name, status))
            problem = u"listed in the manifest, not in the transfer: " + FormatSystemError();
        else if (status.kind != EntryKind::File)
            problem = u"not of the kind the manifest lists";
        else if (status.size != part.size)
            problem = CString::FromUtf8("holds " + std::to_string(status.size) + " bytes, the manifest lists " +
                                        std::to_string(part.size));
        else if (digests && !ReadEntryDigest(m_transfer, part.name, false, digest, [this] { return Stopped(); }))
            problem = Stopped() ? CString() : FormatSystemError();
        else if (digests && std::memcmp(digest, part.digest, sizeof digest) != 0)
            problem = u"damaged: its content is not what the copy wrote";
        if (Stopped())
            return TransferState::Stopped;
        if (!problem.IsEmpty()) {
            Error(m_strTransfer + PATH_SEPARATOR + part.name, problem);
            whole = false;
        }
    }
    return whole ? TransferState::Whole : TransferState::Damaged;
}

bool CApplyJob::StageArchive()
{
    if (m_options.dryRun && !m_options.verify)
        return true;
    const ManifestTable<ManifestEntry>& entries = m_manifest.entries;
    std::unordered_map<std::string, size_t> held;  // transfer path -> entry
    for (size_t k = 0; k < entries.size(); ++k) {
        const ManifestEntry entry = entries[k];
        if (!entry.transferPath.IsEmpty())
            held.emplace(entry.transferPath.ToFileName(), k);
    }
    const std::vector<bool> below = StageArchiveFolders();
    std::vector<MemberCheck> checks(entries.size(), MemberCheck::Missing);
    CTransferArchiveReader reader(m_transfer, PartNamesOf(m_manifest));
    const CString archive = m_strTransfer + PATH_SEPARATOR + m_manifest.archive.front().name;
    bool damaged = false;
    ArchiveMember member;
    while (!damaged && !Stopped()) {
        const CTransferArchiveReader::Next next = reader.NextMember(member);
        if (next == CTransferArchiveReader::Next::End)
            break;
        if (next == CTransferArchiveReader::Next::Failed) {
            Error(archive, u"cannot be read on: " + reader.Problem());
            damaged = true;
            break;
        }
        const auto found = held.find(member.path);
        if (found == held.end() || !KindsAgree(member.kind, entries[found->second].kind)) {
            Error(archive, u"holds " + CString::FromFileName(member.path) +
                               u", which the manifest does not list as an entry of the transfer: nothing of it is "
                               u"written");
            damaged = true;
        } else if (member.kind == ArchiveMember::Kind::File) {
            CMemberBytes input(reader, archive);
            checks[found->second] = CheckMember(input, found->second, below[found->second]);
        }
    }
    for (size_t k = 0; k < entries.size() && !damaged && !Stopped(); ++k) {
        if (checks[k] == MemberCheck::Missing && entries[k].kind == ManifestKind::File) {
            Error(archive + u": " + entries[k].transferPath, u"listed in the manifest, not in the archive");
            damaged = true;
        } else if (checks[k] == MemberCheck::Damaged) {
            Error(archive + u": " + entries[k].transferPath, u"damaged: its content is not what the copy wrote");
            damaged = true;
        }
    }
    if (!damaged && !Stopped() && !m_restage.empty())
        damaged = !FromArchive(m_restage, false);
    return EndStaging(damaged);
}

// Each entry: true when it lies below a folder that cannot take staged files.
std::vector<bool> CApplyJob::StageArchiveFolders()
{
    const ManifestTable<ManifestEntry>& entries = m_manifest.entries;
    std::vector<bool> below(entries.size(), m_options.dryRun);
    if (m_options.dryRun)
        return below;
    std::string unstageable;  // a folder, with its separator
    for (size_t k = 0; k < entries.size(); ++k) {
        below[k] = !unstageable.empty() && entries.PathBytes(k).starts_with(unstageable);
        if (!below[k])
            unstageable.clear();
        const ManifestEntry entry = entries[k];
        if (entry.kind == ManifestKind::Folder && !below[k] && !StageFolder(entry, k))
            unstageable = std::string(entries.PathBytes(k)) + '/';
    }
    return below;
}

// A later member of the same name replaces an earlier one, as tar takes it.
CApplyJob::MemberCheck CApplyJob::CheckMember(CIncomingBytes& input, size_t index, bool below)
{
    const ManifestEntry file = m_manifest.entries[index];
    if (m_stage[index] == Stage::Blocked)
        return MemberCheck::Unchecked;
    if (m_stage[index] == Stage::Staged) {
        DropStaged(ContextFor(file), file);
        m_stage[index] = Stage::None;
    }
    bool stage = !below;
    if (stage) {
        EntryStatus status;
        const std::optional<ManifestRecord> record = RecordAt(file.path);
        const Fit fit = FitOf(file.path, &file, record ? &*record : nullptr, status);
        stage = fit != Fit::AsIncoming && fit != Fit::Unreachable;
    }
    if (!stage)
        return MemberAgrees(input, file) ? MemberCheck::Agrees : MemberCheck::Damaged;
    if (const std::optional<MemberCheck> checked = CheckLeftover(input, index))
        return *checked;
    CString failure;
    switch (StageFileFrom(ContextFor(file), file, input, failure)) {
    case Placement::Placed:
        m_stage[index] = Stage::Staged;
        return MemberCheck::Agrees;
    case Placement::Damaged:
        return MemberCheck::Damaged;
    case Placement::Blocked:
        m_stage[index] = Stage::Blocked;
        m_outcome.kept.push_back(failure);
        return MemberCheck::Unchecked;
    case Placement::Stopped:
        return MemberCheck::Unchecked;
    case Placement::Failed:
        break;
    }
    // A failed read is the archive's damage, the next member tells; a failed write is the target's.
    m_stage[index] = Stage::Blocked;
    m_outcome.errors.push_back(failure);
    return MemberCheck::Unchecked;
}

// A file at the temporary name that may be a leftover of an apply stopped
// midway: the member is compared with it on its way. When it holds the
// member's first bytes it goes, and the member is staged in a second read.
// Nothing when there is no such file (or it is one the staging keeps).
std::optional<CApplyJob::MemberCheck> CApplyJob::CheckLeftover(CIncomingBytes& input, size_t index)
{
    const ManifestEntry file = m_manifest.entries[index];
    const CString temporary = TemporaryPathOf(file.path);
    EntryStatus status;
    CRootedFile leftover;
    if (!m_target.Describe(temporary, status) || status.kind != EntryKind::File || status.size > file.size ||
        !leftover.OpenRead(m_target, temporary))
        return std::nullopt;
    bool prefix = false;
    if (!MemberAgrees(input, file, &leftover, &prefix))
        return MemberCheck::Damaged;
    leftover.Close();
    if (!prefix || !m_target.Remove(temporary, false)) {
        CString failure;
        StageFileFrom(ContextFor(file), file, input, failure);  // kept and named there
        m_stage[index] = Stage::Blocked;
        m_outcome.kept.push_back(failure);
        return MemberCheck::Unchecked;
    }
    m_restage.push_back(index);
    return MemberCheck::Agrees;
}

void CApplyJob::PlaceFromArchive()
{
    if (!m_fromArchive.empty() && !Stopped())
        FromArchive(m_fromArchive, true);
}

// The archive read again for `files`: each staged, and put in place when
// `place`. False when one of them was not staged.
bool CApplyJob::FromArchive(std::vector<size_t>& files, bool place)
{
    std::unordered_map<std::string, size_t> wanted;  // transfer path -> entry
    for (const size_t k : files)
        wanted.emplace(m_manifest.entries[k].transferPath.ToFileName(), k);
    files.clear();
    CTransferArchiveReader reader(m_transfer, PartNamesOf(m_manifest));
    const CString archive = m_strTransfer + PATH_SEPARATOR + m_manifest.archive.front().name;
    ArchiveMember member;
    CTransferArchiveReader::Next next = CTransferArchiveReader::Next::Member;
    while (!wanted.empty() && !Stopped() && (next = reader.NextMember(member)) == CTransferArchiveReader::Next::Member) {
        const auto found = wanted.find(member.path);
        if (found == wanted.end() || member.kind != ArchiveMember::Kind::File)
            continue;
        const ManifestEntry file = m_manifest.entries[found->second];
        CMemberBytes input(reader, archive);
        CString failure;
        Placement placement = StageFileFrom(ContextFor(file), file, input, failure);
        if (placement == Placement::Damaged)
            continue;  // a later member of the name may be the version listed
        if (placement == Placement::Placed && !place)
            m_stage[found->second] = Stage::Staged;
        else if (placement == Placement::Placed)
            placement = PlaceStaged(ContextFor(file), file, failure);
        if (placement == Placement::Placed && place)
            CountPlacedEntry(file.path);
        else if (!failure.IsEmpty())
            (placement == Placement::Blocked ? m_outcome.kept : m_outcome.errors).push_back(failure);
        wanted.erase(found);
    }
    if (next == CTransferArchiveReader::Next::Failed)
        Error(archive, u"cannot be read on: " + reader.Problem());
    for (const auto& [path, index] : wanted) {
        if (!Stopped())
            Error(m_strTarget + PATH_SEPARATOR + m_manifest.entries[index].path,
                  u"not placed: its member of the archive is not as the manifest lists it");
    }
    return wanted.empty() && next != CTransferArchiveReader::Next::Failed;
}
