#include "transfer/ApplyPlacement.h"

#include <cstring>
#include <memory>
#include <vector>

#include "engine/platform/RootedFolder.h"
#include "engine/platform/SystemError.h"
#include "store/Md5.h"
#include "transfer/Manifest.h"
#include "transfer/ReservedNames.h"

namespace {

constexpr size_t kBlock = size_t{1} << 20;

CString TemporaryPathOf(const CString& path)
{
    const int slash = path.ReverseFind(PATH_SEPARATOR);
    return path.Left(slash + 1) + TemporaryNameOf(path.Mid(slash + 1));
}

// Moves the file's bytes (its parts joined) to the open temporary file;
// empty when all arrived whole and of the manifest's digest.
CString CopyBytes(const PlacementContext& context, const ManifestEntry& entry, CRootedFile& output, bool& stopped)
{
    const auto buffer = std::make_unique<unsigned char[]>(kBlock);
    CMd5 md5;
    uint64_t copied = 0;
    for (const CString& held : HeldPaths(entry)) {
        const CString shownHeld = context.transferShown + PATH_SEPARATOR + held;
        CRootedFile input;
        if (!input.OpenRead(context.transfer, held))
            return shownHeld + u" - " + FormatSystemError();
        for (size_t got = kBlock; got == kBlock;) {
            if (!input.Read(buffer.get(), kBlock, got))
                return shownHeld + u" - " + FormatSystemError();
            if (entry.hasDigest)
                md5.Update(buffer.get(), got);
            if (!output.Write(buffer.get(), got))
                return context.targetShown + PATH_SEPARATOR + entry.path + u" - " + FormatSystemError();
            copied += got;
            if (context.copied)
                context.copied(got);
            if (context.stop && context.stop()) {
                stopped = true;
                return {};
            }
        }
    }
    unsigned char digest[16];
    md5.Final(digest);
    if (copied != entry.size || (entry.hasDigest && std::memcmp(digest, entry.digest, sizeof digest) != 0))
        return context.transferShown + PATH_SEPARATOR + entry.transferPath +
               u" - changed in the transfer since it was checked: not placed";
    return {};
}

}  // namespace

CString TemporaryNameOf(const CString& name)
{
    CString kept = name;
    CString temporary = TemporaryName(kept.Str());
    while (temporary.ToFileName().size() > ENTRY_NAME_MAX && kept.GetLength() > 1) {
        kept = kept.Left(kept.GetLength() - 1);
        temporary = TemporaryName(kept.Str());
    }
    return temporary;
}

Placement PlaceFile(const PlacementContext& context, const ManifestEntry& entry, CString& failure)
{
    const CString temporary = TemporaryPathOf(entry.path);
    const CString shown = context.targetShown + PATH_SEPARATOR + entry.path;
    context.target.Remove(temporary, false);  // a leftover of an interrupted run, whatever it is
    CRootedFile output;
    if (!output.Create(context.target, temporary)) {
        failure = shown + u" - " + FormatSystemError();
        return Placement::Failed;
    }
    bool stopped = false;
    failure = CopyBytes(context, entry, output, stopped);
    if (failure.IsEmpty() && !stopped) {
        if (output.Finish(entry.permissions, entry.modifiedSeconds, entry.modifiedNanoseconds) &&
            context.target.Rename(temporary, entry.path, true))
            return Placement::Placed;
        failure = shown + u" - " + FormatSystemError();
    }
    output.Close();
    context.target.Remove(temporary, false);
    return stopped ? Placement::Stopped : Placement::Failed;
}

Placement PlaceLink(const PlacementContext& context, const ManifestEntry& entry, CString& failure)
{
    // The manifest's text: a medium without links holds none.
    const CString temporary = TemporaryPathOf(entry.path);
    context.target.Remove(temporary, false);
    if (context.target.MakeLink(entry.linkTarget, temporary, entry.modifiedSeconds, entry.modifiedNanoseconds) &&
        context.target.Rename(temporary, entry.path, true))
        return Placement::Placed;
    failure = context.targetShown + PATH_SEPARATOR + entry.path + u" - " + FormatSystemError();
    context.target.Remove(temporary, false);
    return Placement::Failed;
}
