#include "transfer/CopyLeftovers.h"

#include <vector>

#include "engine/platform/DirectoryListing.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/SystemError.h"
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
