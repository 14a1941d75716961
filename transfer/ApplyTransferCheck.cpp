#include "transfer/ApplyTransferCheck.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/platform/RootedFolder.h"
#include "engine/platform/SystemError.h"
#include "transfer/ApplyDigest.h"
#include "transfer/Manifest.h"

namespace {

bool KindListed(ManifestKind kind, EntryKind held)
{
    return (kind == ManifestKind::File && held == EntryKind::File) ||
           (kind == ManifestKind::Link && held == EntryKind::Link);
}

}  // namespace

CString ProblemOfTransferEntry(const CRootedFolder& transfer, const ManifestEntry& entry, bool digests,
                               const std::function<bool()>& stop)
{
    EntryStatus status;
    if (!transfer.Describe(entry.transferPath, status))
        return u"listed in the manifest, not in the transfer: " + FormatSystemError();
    if (!KindListed(entry.kind, status.kind))
        return u"not of the kind the manifest lists";
    if (status.size != entry.size)
        return CString::FromUtf8("holds " + std::to_string(status.size) + " bytes, the manifest lists " +
                                 std::to_string(entry.size));
    if (!entry.hasDigest || !(digests || entry.kind == ManifestKind::Link))
        return {};
    unsigned char digest[16];
    if (!ReadEntryDigest(transfer, entry.transferPath, entry.kind == ManifestKind::Link, digest, stop))
        return FormatSystemError();
    if (std::memcmp(digest, entry.digest, sizeof digest) != 0)
        return u"damaged: its content is not what the copy wrote";
    return {};
}

bool TransferCheckReadsDigests(const Manifest& manifest, bool verify)
{
    uint64_t digestBytes = 0;
    for (const ManifestEntry& entry : manifest.entries)
        digestBytes += entry.kind == ManifestKind::File && entry.hasDigest ? entry.size : 0;
    return verify || digestBytes <= APPLY_CHEAP_DIGEST_BYTES;
}

TransferState CheckTransferFolder(const CRootedFolder& transfer, const CString& shownRoot, const Manifest& manifest,
                                  bool verify, const std::function<bool()>& stop, std::vector<CString>& errors)
{
    const bool digests = TransferCheckReadsDigests(manifest, verify);
    bool whole = true;
    for (const ManifestEntry& entry : manifest.entries) {
        if (stop && stop())
            return TransferState::Stopped;
        if (entry.kind == ManifestKind::Folder)
            continue;  // made on the target; the transfer need not hold it
        const CString problem = ProblemOfTransferEntry(transfer, entry, digests, stop);
        if (problem.IsEmpty())
            continue;
        if (GetLastError() == ECANCELED && stop && stop())
            return TransferState::Stopped;
        errors.push_back(shownRoot + PATH_SEPARATOR + entry.transferPath + u" - " + problem);
        whole = false;
    }
    return whole ? TransferState::Whole : TransferState::Damaged;
}
