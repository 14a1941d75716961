/*
 * Decides whether the target may take the transfer, giving the text of a refusal or nothing. The
 * manifest's root is compared with the target's path first, unless the caller says the folder
 * moved; that settles a wrong path without looking at any entry. Then an even spread of the
 * snapshot's records is looked up on the target, and the target is refused when more than half of
 * those found there disagree. Nothing is changed on the target.
 */
#include "transfer/ApplyTargetCheck.h"

#include <string>
#include <vector>

#include "engine/RootPath.h"
#include "engine/platform/RealPath.h"
#include "engine/platform/RootedFolder.h"
#include "transfer/Manifest.h"

namespace {

constexpr size_t kSampleLeast = 3;
constexpr size_t kNamesShown = 10;

enum class Sampled { Missing, Agrees, Disagrees };

// A kind without a counterpart here, such as a FolderLink on the target, matches nothing and so
// counts as a disagreement.
bool KindIs(ManifestKind kind, EntryKind entry)
{
    return (kind == ManifestKind::Folder && entry == EntryKind::Folder) ||
           (kind == ManifestKind::Link && entry == EntryKind::Link) ||
           (kind == ManifestKind::File && entry == EntryKind::File);
}

// Folders and links pass on their kind alone. File sizes are compared by their low 32 bits, so a
// file of 4 GiB and 10 bytes compares as 10; both sides must be cut the same way.
bool SameFile(const EntryStatus& status, uint32_t size, int64_t seconds)
{
    return status.kind != EntryKind::File || (static_cast<uint32_t>(status.size) == size && status.modifiedSeconds == seconds);
}

// A missing entry says nothing (an earlier run removed it, or the user
// did); one that stands agrees when it is as the snapshot recorded it or as
// the transfer brings it (an earlier run placed it).
Sampled Sample(const CRootedFolder& target, const Manifest& manifest, const ManifestRecord& record)
{
    EntryStatus status;
    if (!target.Describe(record.path, status))
        return Sampled::Missing;
    if (KindIs(record.kind, status.kind) && SameFile(status, record.size, record.modifiedSeconds))
        return Sampled::Agrees;
    const size_t incoming = manifest.entries.Find(record.path.ToFileName());
    if (incoming == manifest.entries.npos)
        return Sampled::Disagrees;
    const ManifestEntry entry = manifest.entries[incoming];
    return KindIs(entry.kind, status.kind) &&
                   SameFile(status, static_cast<uint32_t>(entry.size), entry.modifiedSeconds)
               ? Sampled::Agrees
               : Sampled::Disagrees;
}

std::optional<CString> WrongPath(const CString& targetPath, const Manifest& manifest)
{
    const CString& root = manifest.root;
    // A Windows folder's snapshot is applied by hand; the system root's text is empty.
    if (root.IsEmpty() || !IsPosixRoot(root.Str()) || root == targetPath ||
        RealPathAsFarAsItExists(root) == RealPathAsFarAsItExists(targetPath))
        return std::nullopt;
    return u"the transfer was made for the folder \"" + root + u"\", not for \"" + targetPath +
           u"\"; if the target folder has moved here, give --target-moved";
}

std::optional<CString> StrangeEntries(const CRootedFolder& target, const Manifest& manifest)
{
    const size_t count = manifest.records.size();
    // The division rounds down, so the sample can exceed TARGET_SAMPLE: 127 records give step 1
    // and 127 looks, 128 give step 2 and 64.
    const size_t step = count > TARGET_SAMPLE ? count / TARGET_SAMPLE : 1;
    size_t sampled = 0;
    std::vector<CString> strange;
    for (size_t k = 0; k < count; k += step) {
        const ManifestRecord record = manifest.records[k];
        const Sampled found = Sample(target, manifest, record);
        sampled += found != Sampled::Missing;
        if (found == Sampled::Disagrees)
            strange.push_back(record.path);
    }
    // Fewer than three entries found prove nothing, so an empty target passes. Exactly half
    // disagreeing still passes: 5 of 10 is accepted, 6 of 10 refused.
    if (sampled < kSampleLeast || strange.size() * 2 <= sampled)
        return std::nullopt;
    CString names;
    for (size_t k = 0; k < strange.size() && k < kNamesShown; ++k)
        names += (k ? u", " : u"") + strange[k];
    return CString::FromUtf8(std::to_string(strange.size()) + " of " + std::to_string(sampled)) +
           u" entries of the snapshot looked at are not on the target as it recorded them (" + names +
           u"): the target is another folder, or the snapshot another computer's";
}

}  // namespace

std::optional<CString> FindWrongTarget(const CRootedFolder& target, const CString& targetPath,
                                       const Manifest& manifest, bool targetMoved)
{
    if (!targetMoved) {
        if (auto wrong = WrongPath(targetPath, manifest))
            return wrong;
    }
    return StrangeEntries(target, manifest);
}
