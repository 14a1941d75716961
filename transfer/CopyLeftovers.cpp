#include "transfer/CopyLeftovers.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <vector>

#include "engine/ReservedNames.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/RootedFolder.h"
#include "engine/platform/SystemError.h"
#include "transfer/AppliedMark.h"
#include "transfer/Receipt.h"
#include "transfer/Manifest.h"

void RemoveTemporaryLeftovers(const CString& root, CStringList& errors)
{
    // Reached only from the root: a folder swapped for a link meanwhile is never walked into.
    CRootedFolder tree;
    tree.KeepFoldersOpen();
    if (!tree.Open(root))
        return;  // the copy's own checks name a destination it cannot open
    std::vector<CString> folders{CString()};
    std::vector<CString> names;
    while (!folders.empty()) {
        const CString folder = std::move(folders.back());
        folders.pop_back();
        if (!tree.List(folder, names))
            continue;  // a folder that cannot be listed is left as it stands
        for (const CString& name : names) {
            const CString entry = folder.IsEmpty() ? name : folder + PATH_SEPARATOR + name;
            EntryStatus status;
            if (!tree.Describe(entry, status))
                continue;  // gone since it was listed
            if (status.kind == EntryKind::Folder)
                folders.push_back(entry);
            else if (name.StartsWith(TEMP_PREFIX) && !tree.Remove(entry, false))
                errors.Add(root + PATH_SEPARATOR + entry + u" - " + FormatSystemError());
        }
    }
}

namespace {

// Every folder on the way to `path`, the deepest first.
void AddParents(const CString& path, std::vector<CString>& folders)
{
    for (int slash = path.ReverseFind(u'/'); slash > 0; slash = path.Left(slash).ReverseFind(u'/'))
        folders.push_back(path.Left(slash));
}

// The manifest (or plan) `name` in `root`; false when there is none. A
// file that cannot be read gives a line in `errors` (when given).
bool ReadListing(const CString& root, const char16_t* name, Manifest& listing, CStringList* errors)
{
    const CString file = root + PATH_SEPARATOR + name;
    if (!PathFileExists(file))
        return false;
    CString problem;
    if (ReadManifestFile(file, listing, problem))
        return true;
    if (errors)
        errors->Add(file + u" - манифест прежней передачи не прочитан, её файлы остались в папке: " + problem);
    return false;
}

void RemoveListed(const CString& root, const char16_t* name, CStringList& errors, const std::set<CString>& keep)
{
    Manifest previous;
    CRootedFolder tree;
    if (!ReadListing(root, name, previous, &errors))
        return;
    if (!tree.Open(root))
        return;  // the copy's own checks name a destination it cannot open
    for (const ArchivePart& part : previous.archive) {
        if (!tree.Remove(part.name, false) && GetLastError() != ENOENT)
            errors.Add(root + PATH_SEPARATOR + part.name + u" - " + FormatSystemError());
    }
    std::vector<CString> folders;
    for (const ManifestEntry& entry : previous.entries) {
        if (entry.kind == ManifestKind::Folder)
            folders.push_back(entry.transferPath);
        for (const CString& held : HeldPaths(entry)) {
            if (!keep.contains(held) && !tree.Remove(held, false) && GetLastError() != ENOENT)
                errors.Add(root + PATH_SEPARATOR + held + u" - " + FormatSystemError());
        }
        AddParents(entry.transferPath, folders);
    }
    // Deeper folders first; a folder that still holds something stays.
    std::sort(folders.begin(), folders.end(), [](const CString& a, const CString& b) {
        return a.GetLength() != b.GetLength() ? a.GetLength() > b.GetLength() : a.Str() < b.Str();
    });
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const CString& folder : folders)
        tree.Remove(folder, true);
    RemoveFile(root + PATH_SEPARATOR + name);
}

uint64_t BlocksOf(uint64_t bytes, uint64_t blockSize) { return (bytes + blockSize - 1) / blockSize * blockSize; }

uint64_t BytesListed(const CString& root, const char16_t* name, uint64_t blockSize)
{
    Manifest listing;
    if (!ReadListing(root, name, listing, nullptr))
        return 0;
    uint64_t bytes = 0;
    for (const ManifestEntry& entry : listing.entries) {
        if (entry.kind == ManifestKind::Folder)
            bytes += blockSize;
        else if (!entry.transferPath.IsEmpty())
            bytes += BlocksOf(entry.size, blockSize) + (entry.parts > 1 ? (entry.parts - 1) * blockSize : 0);
    }
    return bytes;
}

}  // namespace

void RemovePreviousTransfer(const CString& root, CStringList& errors, const std::set<CString>& keep)
{
    // First, so that a kill on the way leaves the earlier transfer pending rather than this one applied.
    if (const int error = RemoveAppliedMark(root))
        errors.Add(root + PATH_SEPARATOR + APPLIED_MARK_NAME + u" - " + FormatSystemError(error));
    if (const int error = RemoveReceipt(root))
        errors.Add(root + PATH_SEPARATOR + RECEIPT_NAME + u" - " + FormatSystemError(error));
    RemoveListed(root, MANIFEST_NAME, errors, keep);
}

void RemoveUnfinishedTransfer(const CString& root, CStringList& errors, const std::set<CString>& keep)
{
    RemoveListed(root, PLAN_NAME, errors, keep);
}

uint64_t BytesOfEarlierTransfers(const CString& root, uint64_t blockSize)
{
    // Both are seldom there at once (a copy removes the manifest before it
    // writes its plan); where they are, they name much the same files.
    return std::max(BytesListed(root, MANIFEST_NAME, blockSize), BytesListed(root, PLAN_NAME, blockSize));
}
