/*
 * Writes one incoming file or link into the target so that its final name never shows a
 * half-written entry. Content is first copied to a temporary name in the same folder and compared
 * with the manifest's size and, if held, its digest; then the entry in the way is displaced and
 * the temporary one renamed over it. Staging and placing can be called apart, or together through
 * PlaceFile, and they find each other only by the temporary path, which is computed anew from the
 * entry's path each time. Failures come back as a Placement value and a line of text.
 */
#include "transfer/ApplyPlacement.h"

#include <cstring>
#include <memory>

#include "engine/ReservedNames.h"
#include "engine/platform/RootedFolder.h"
#include "engine/platform/SystemError.h"
#include "store/Md5.h"
#include "transfer/ApplyDigest.h"
#include "transfer/Manifest.h"

namespace {

// 1 MiB, which is also how much is copied between two questions to the stop callback.
constexpr size_t kBlock = size_t{1} << 20;

CString LineOf(const CString& root, const CString& path, const CString& reason)
{
    return root + PATH_SEPARATOR + path + u" - " + reason;
}

// Moves the file's bytes (its parts joined) to the open temporary file,
// hashing them when the manifest holds the digest.
Placement CopyBytes(const PlacementContext& context, const ManifestEntry& entry, CIncomingBytes& input,
                    CRootedFile& output, CString& failure)
{
    const auto buffer = std::make_unique<unsigned char[]>(kBlock);
    CMd5 md5;
    uint64_t copied = 0;
    for (;;) {
        size_t got = 0;
        if (!input.Read(buffer.get(), kBlock, got)) {
            // Names what the input was reading, since an entry's bytes may come from several
            // parts.
            failure = LineOf(context.transferShown, input.Current(), FormatSystemError());
            return Placement::Failed;
        }
        if (entry.hasDigest)
            md5.Update(buffer.get(), got);
        if (!output.Write(buffer.get(), got)) {
            failure = LineOf(context.targetShown, entry.path, FormatSystemError());
            return Placement::Failed;
        }
        copied += got;
        if (context.copied)
            context.copied(got);
        // A short read is taken as the end of the input, so Read must fill the block whenever more
        // follows. 2.5 MiB take three reads; exactly 2 MiB also take three, the last one of 0
        // bytes.
        if (got < kBlock)
            break;
        if (context.stop && context.stop())
            return Placement::Stopped;
    }
    unsigned char digest[16];
    md5.Final(digest);
    // The size is compared even when the manifest holds no digest, so a truncated input is still
    // noticed.
    if (copied == entry.size && (!entry.hasDigest || std::memcmp(digest, entry.digest, sizeof digest) == 0))
        return Placement::Placed;
    failure = LineOf(context.transferShown, entry.transferPath,
                     u"damaged: its content is not what the copy wrote; not placed");
    return Placement::Damaged;
}

// True when the target's file at `temporary` holds the first bytes of the
// incoming file and nothing else.
bool HoldsStartOf(const PlacementContext& context, const ManifestEntry& entry, const CString& temporary)
{
    CRootedFile leftover;
    CHeldFile incoming(context.transfer, entry);
    if (!leftover.OpenRead(context.target, temporary))
        return false;
    const auto left = std::make_unique<unsigned char[]>(kBlock);
    const auto kept = std::make_unique<unsigned char[]>(kBlock);
    for (;;) {
        // The incoming file is asked for just as many bytes as the leftover gave, so a leftover
        // cut off at any point still matches, and an empty one matches everything. A leftover of
        // 1.5 MiB is compared in rounds of 1 MiB and 0.5 MiB, and the second, being short, ends in
        // true.
        size_t got = 0;
        size_t expected = 0;
        if (!leftover.Read(left.get(), kBlock, got) || !incoming.Read(kept.get(), got, expected) || expected != got ||
            std::memcmp(left.get(), kept.get(), got) != 0)
            return false;
        if (got < kBlock)
            return true;
    }
}

// Decides whether an entry at the temporary name may be deleted. A link must have the very target
// the manifest gives; a file must be no longer than the incoming one and equal to its beginning,
// and is never accepted when `comparable` is false.
bool IsOwnLeftover(const PlacementContext& context, const ManifestEntry& entry, const CString& temporary,
                   const EntryStatus& status, bool comparable)
{
    if (entry.kind == ManifestKind::Link) {
        CString here;
        return status.kind == EntryKind::Link && context.target.ReadLink(temporary, here) && here == entry.linkTarget;
    }
    return comparable && status.kind == EntryKind::File && status.size <= entry.size &&
           HoldsStartOf(context, entry, temporary);
}

// Makes room at the temporary name: free, or freed of a leftover of an
// apply that stopped midway. False with `failure` set otherwise.
Placement ClearTemporaryName(const PlacementContext& context, const ManifestEntry& entry, const CString& temporary,
                             CString& failure, bool comparable = true)
{
    EntryStatus status;
    // Placed means here only that the name can be used, not that an entry was put in place.
    if (!context.target.Describe(temporary, status))
        return Placement::Placed;  // nothing there, or what making the entry will report
    if (!IsOwnLeftover(context, entry, temporary, status, comparable)) {
        failure = LineOf(context.targetShown, temporary,
                         u"left as it is: apply keeps this name for its temporary files, and this is not one it "
                         u"left; " + entry.path + u" was not placed");
        return Placement::Blocked;
    }
    if (context.target.Remove(temporary, false))
        return Placement::Placed;
    failure = LineOf(context.targetShown, temporary, FormatSystemError());
    return Placement::Failed;
}

}  // namespace

CString TemporaryNameOf(const CString& name)
{
    CString kept = name;
    CString temporary = TemporaryName(kept.Str());
    // The limit applies to the encoded file name, so its size is measured again after each
    // character dropped. The original name is shortened, not the result, which leaves whatever
    // TemporaryName adds intact.
    while (temporary.ToFileName().size() > ENTRY_NAME_MAX && kept.GetLength() > 1) {
        kept = kept.Left(kept.GetLength() - 1);
        temporary = TemporaryName(kept.Str());
    }
    return temporary;
}

namespace {

Placement StageInto(const PlacementContext& context, const ManifestEntry& entry, CIncomingBytes& input,
                    bool comparable, CString& failure)
{
    const CString temporary = TemporaryPathOf(entry.path);
    const Placement room = ClearTemporaryName(context, entry, temporary, failure, comparable);
    // Up to the copy, a return leaves `input` unread, which matters to a caller that passes a
    // stream shared by several entries.
    if (room != Placement::Placed)
        return room;
    CRootedFile output;
    if (!output.Create(context.target, temporary)) {
        failure = LineOf(context.targetShown, entry.path, FormatSystemError());
        return Placement::Failed;
    }
    Placement copied = CopyBytes(context, entry, input, output, failure);
    if (copied == Placement::Placed) {
        if (output.Finish(entry.permissions, entry.modifiedSeconds, entry.modifiedNanoseconds))
            return Placement::Placed;
        failure = LineOf(context.targetShown, entry.path, FormatSystemError());
        copied = Placement::Failed;
    }
    // Whether the copy was damaged, stopped or failed, the partial file is closed and removed, so
    // only a fully finished one stays at the temporary name.
    output.Close();
    context.target.Remove(temporary, false);
    return copied;
}

}  // namespace

CString TemporaryPathOf(const CString& path)
{
    const int slash = path.ReverseFind(PATH_SEPARATOR);
    // For "docs/a.txt" the slash is at 4, giving "docs/" and "a.txt". Without a separator it is
    // -1, so Left(0) is empty and Mid(0) is the whole name.
    return path.Left(slash + 1) + TemporaryNameOf(path.Mid(slash + 1));
}

Placement StageFile(const PlacementContext& context, const ManifestEntry& entry, CString& failure)
{
    CHeldFile input(context.transfer, entry);
    return StageInto(context, entry, input, true, failure);
}

Placement StageFileFrom(const PlacementContext& context, const ManifestEntry& entry, CIncomingBytes& input,
                        CString& failure)
{
    // Not comparable: the comparison would open the entry's own held file instead of this input,
    // and reading the input for it would use up the bytes to be copied.
    return StageInto(context, entry, input, false, failure);
}

Placement PlaceStaged(const PlacementContext& context, const ManifestEntry& entry, CString& failure)
{
    // Runs only once the new content is complete under its temporary name, so a bad or interrupted
    // copy never costs the target its old entry.
    if (context.displace && !context.displace(entry.path, failure)) {
        DropStaged(context, entry);
        return Placement::Failed;
    }
    if (context.target.Rename(TemporaryPathOf(entry.path), entry.path, true))
        return Placement::Placed;
    failure = LineOf(context.targetShown, entry.path, FormatSystemError());
    DropStaged(context, entry);
    return Placement::Failed;
}

void DropStaged(const PlacementContext& context, const ManifestEntry& entry)
{
    context.target.Remove(TemporaryPathOf(entry.path), false);
}

Placement PlaceFile(const PlacementContext& context, const ManifestEntry& entry, CString& failure)
{
    const Placement staged = StageFile(context, entry, failure);
    return staged == Placement::Placed ? PlaceStaged(context, entry, failure) : staged;
}

// Made from the manifest's text: a medium without links holds none.
Placement PlaceLink(const PlacementContext& context, const ManifestEntry& entry, CString& failure)
{
    const CString temporary = TemporaryPathOf(entry.path);
    // `comparable` plays no part for a link, whose leftover is judged by its target text alone.
    const Placement room = ClearTemporaryName(context, entry, temporary, failure);
    if (room != Placement::Placed)
        return room;
    if (!context.target.MakeLink(entry.linkTarget, temporary, entry.modifiedSeconds, entry.modifiedNanoseconds)) {
        failure = LineOf(context.targetShown, entry.path, FormatSystemError());
        context.target.Remove(temporary, false);
        return Placement::Failed;
    }
    if (context.displace && !context.displace(entry.path, failure)) {
        context.target.Remove(temporary, false);
        return Placement::Failed;
    }
    if (context.target.Rename(temporary, entry.path, true))
        return Placement::Placed;
    failure = LineOf(context.targetShown, entry.path, FormatSystemError());
    context.target.Remove(temporary, false);
    return Placement::Failed;
}
