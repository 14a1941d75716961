#pragma once
// What a trash folder holds, read as a file manager reads it: each info
// file with its decoded original path, and the entry it speaks for.

#include <optional>
#include <string>
#include <vector>

struct TrashItem {
    std::string name;          // in files/ (and info/NAME.trashinfo)
    std::string path;          // Path=, decoded
    std::string deletionDate;  // DeletionDate=
    bool wellFormed = false;   // the three lines exactly, the date as YYYY-MM-DDThh:mm:ss
    bool entryThere = false;   // files/NAME exists (a link counts, not followed)
};

// Sorted by path; empty when the trash folder is missing.
std::vector<TrashItem> TrashItems(const std::string& trashFolder);
// The item whose original path is `path`, or nullopt.
std::optional<TrashItem> TrashItemOf(const std::string& trashFolder, const std::string& path);

// What `gio trash --list` prints for a user whose data folder is
// `dataHome` ("trash:///NAME<TAB>ORIGINAL" lines), run in a session bus of
// its own; nullopt where gio cannot list the trash here (no gio, no dbus,
// no trash backend).
std::optional<std::string> GioTrashList(const std::string& dataHome);
