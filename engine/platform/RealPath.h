#pragma once
// The one spelling of a folder that two paths share when they name it:
// links, ".", ".." and repeated separators resolved.

#include "engine/platform/CString.h"

// The real path of the longest leading part of `path` that exists, with the
// rest, which does not exist yet, appended as it will be made: "." dropped,
// ".." taking off the part before it. A relative path is taken from the
// current folder. `existing`, when given, receives the real path of the
// part that exists (the folder that the rest would be made in).
CString RealPathAsFarAsItExists(const CString& path, CString* existing = nullptr);
