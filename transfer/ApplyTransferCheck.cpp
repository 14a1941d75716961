/*
 * Checks a transfer folder against its manifest before anything is placed. One decision, taken
 * over the whole manifest, says whether contents are hashed here or only sizes compared; callers
 * can ask for the same decision beforehand. Each entry then yields a problem text, empty when it
 * is as listed, and the texts become error lines. A stop request travels through the hashing as a
 * failed read with ECANCELED, which is told apart from damage at the end of the loop.
 */
#include "transfer/ApplyTransferCheck.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/platform/RootedFolder.h"
#include "engine/platform/SystemError.h"
#include "transfer/ApplyDigest.h"
#include "transfer/Manifest.h"

namespace {

CString HoldsBytes(uint64_t held, uint64_t listed)
{
    return CString::FromUtf8("holds " + std::to_string(held) + " bytes, the manifest lists " + std::to_string(listed));
}

// Empty when the file at `path` is there with `size` bytes.
CString SizeProblemOf(const CRootedFolder& transfer, const CString& path, uint64_t size)
{
    EntryStatus status;
    if (!transfer.Describe(path, status))
        return u"listed in the manifest, not in the transfer: " + FormatSystemError();
    if (status.kind != EntryKind::File)
        return u"not of the kind the manifest lists";
    return status.size == size ? CString() : HoldsBytes(status.size, size);
}

// Every part there, each but the last as large as the first, all together the file's size.
CString PartsProblemOf(const CRootedFolder& transfer, const ManifestEntry& entry)
{
    uint64_t total = 0;
    uint64_t first = 0;
    // Parts are numbered from 1. With a first part of 100 bytes, 100, 100 and 40 pass for a file
    // of 240; 100, 90 and 50 fail at the second part although the sum is right.
    for (uint64_t part = 1; part <= entry.parts; ++part) {
        const CString path = PartPath(entry.transferPath, part);
        EntryStatus status;
        if (!transfer.Describe(path, status) || status.kind != EntryKind::File)
            return u"part " + path + u" is not in the transfer: " + FormatSystemError();
        if (part == 1)
            first = status.size;
        else if (part < entry.parts && status.size != first)
            return u"part " + path + u" is not as large as the first";
        total += status.size;
    }
    return total == entry.size ? CString() : u"its parts together " + HoldsBytes(total, entry.size);
}

// Empty when the entry is as listed; ECANCELED as the last error when stopped.
// A link is made from the manifest's text: what the medium holds of it is not checked.
CString ProblemOf(const CRootedFolder& transfer, const ManifestEntry& entry, bool digests,
                  const std::function<bool()>& stop)
{
    if (entry.kind != ManifestKind::File)
        return {};
    if (entry.parts != 0)
        return PartsProblemOf(transfer, entry);  // their digest is checked as they are joined
    // The size comes first, so a file cut short is reported with both byte counts and is never
    // read.
    if (const CString problem = SizeProblemOf(transfer, entry.transferPath, entry.size); !problem.IsEmpty())
        return problem;
    if (!entry.hasDigest || !digests)
        return {};
    unsigned char digest[16];
    if (!ReadEntryDigest(transfer, entry.transferPath, false, digest, stop))
        return FormatSystemError();
    if (std::memcmp(digest, entry.digest, sizeof digest) != 0)
        return u"damaged: its content is not what the copy wrote";
    return {};
}

}  // namespace

bool TransferCheckReadsDigests(const Manifest& manifest, bool verify)
{
    uint64_t digestBytes = 0;
    bool parts = false;
    for (const ManifestEntry& entry : manifest.entries) {
        const bool checked = entry.kind == ManifestKind::File && entry.hasDigest;
        digestBytes += checked ? entry.size : 0;
        // One digested file in parts turns hashing off for the whole manifest, even with `verify`;
        // the other files then get only their sizes checked here.
        parts = parts || (checked && entry.parts != 0);
    }
    // The limit is inclusive: digested files of 64 MiB together are hashed unasked, one byte more
    // only with `verify`.
    return !parts && (verify || digestBytes <= APPLY_CHEAP_DIGEST_BYTES);
}

TransferState CheckTransferFolder(const CRootedFolder& transfer, const CString& shownRoot, const Manifest& manifest,
                                  bool verify, const std::function<bool()>& stop, std::vector<CString>& errors)
{
    const bool digests = TransferCheckReadsDigests(manifest, verify);
    bool whole = true;
    for (const ManifestEntry& entry : manifest.entries) {
        if (stop && stop())
            return TransferState::Stopped;
        const CString problem = ProblemOf(transfer, entry, digests, stop);
        if (problem.IsEmpty())
            continue;
        // Both tests are needed: the last error may be left from an earlier call, and a stop may
        // arrive just after real damage was found. Nothing between the failed read and this line
        // may change the last error.
        if (GetLastError() == ECANCELED && stop && stop())
            return TransferState::Stopped;
        // The loop goes on after a problem so that one run lists all of them. A later stop still
        // returns Stopped, with the lines found so far left in `errors`.
        errors.push_back(shownRoot + PATH_SEPARATOR + entry.transferPath + u" - " + problem);
        whole = false;
    }
    return whole ? TransferState::Whole : TransferState::Damaged;
}
