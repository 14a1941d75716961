#pragma once
// Whether anyone but root and the user who runs the program could put
// another file at a path: by writing the file itself, or by adding,
// renaming or removing entries of a folder on the way to it.
//
// The entry and its own folder must be owned by root or the user and be
// writable by no one else. A folder further up may be writable by others
// when it is sticky (as /tmp is): there no one else can rename or remove
// the folder below it, which must be the user's or root's. A group may
// write only where it is the user's own (the user's primary group, listing
// no other member), as a user's private group is.

#include <optional>

#include "engine/platform/CString.h"

enum class OthersAccess {
    Unknown,       // the entry cannot be described
    Link,          // a symbolic link, which someone else may have made point elsewhere
    ForeignOwner,  // owned by someone but root and the user
    GroupWrite,    // writable by a group that others may belong to
    OtherWrite,    // writable by everyone
};

struct WriteByOthers {
    CString path;  // the entry on the way that allows it
    OthersAccess access = OthersAccess::Unknown;
};

// Nothing when no one but root and the user can change what the absolute
// `path` names.
std::optional<WriteByOthers> FindWriteByOthers(const CString& path);
