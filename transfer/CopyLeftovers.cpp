#include "transfer/CopyLeftovers.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "engine/platform/DirectoryListing.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/RootedFolder.h"
#include "engine/platform/SystemError.h"
#include "transfer/AppliedMark.h"
#include "transfer/Manifest.h"
#include "transfer/ReservedNames.h"

void RemoveTemporaryLeftovers(const CString& root, CStringList& errors)
{
    std::vector<CString> folders{root};
    CDirectoryListing listing;
    CFindData entry;
    while (!folders.empty()) {
        const CString folder = std::move(folders.back());
        folders.pop_back();
        if (!listing.Open(folder))
            continue;  // a folder that cannot be listed is left as it stands
        while (listing.Next(entry)) {
            const CString path = folder + PATH_SEPARATOR + entry.name;
            const bool link = (entry.attrib & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            const bool folderEntry = !link && (entry.attrib & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (folderEntry)
                folders.push_back(path);
            else if (entry.name.StartsWith(TEMP_PREFIX) && !RemoveFile(path))
                errors.Add(path + u" - " + FormatSystemError());
        }
        listing.Close();
    }
}

namespace {

// Every folder on the way to `path`, the deepest first.
void AddParents(const CString& path, std::vector<CString>& folders)
{
    for (int slash = path.ReverseFind(u'/'); slash > 0; slash = path.Left(slash).ReverseFind(u'/'))
        folders.push_back(path.Left(slash));
}

}  // namespace

void RemovePreviousTransfer(const CString& root, CStringList& errors)
{
    // First, so that a kill on the way leaves the earlier transfer pending rather than this one applied.
    if (const int error = RemoveAppliedMark(root))
        errors.Add(root + PATH_SEPARATOR + APPLIED_MARK_NAME + u" - " + FormatSystemError(error));
    const CString file = root + PATH_SEPARATOR + MANIFEST_NAME;
    if (!PathFileExists(file))
        return;
    Manifest previous;
    CString problem;
    CRootedFolder tree;
    if (!ReadManifestFile(file, previous, problem)) {
        errors.Add(file + u" - манифест прежней передачи не прочитан, её файлы остались в папке: " + problem);
        return;
    }
    if (!tree.Open(root))
        return;  // the copy's own checks name a destination it cannot open
    std::vector<CString> folders;
    for (const ManifestEntry& entry : previous.entries) {
        if (entry.kind == ManifestKind::Folder) {
            folders.push_back(entry.transferPath);
        } else if (!tree.Remove(entry.transferPath, false) && GetLastError() != ENOENT) {
            errors.Add(root + PATH_SEPARATOR + entry.transferPath + u" - " + FormatSystemError());
            continue;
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
    RemoveFile(file);
}
