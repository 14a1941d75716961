#pragma once
// Folders and files named on the command line as absolute paths, so that a
// stored root never depends on the folder the command ran in.

#include <string>

#include "engine/platform/CString.h"

// `path` made absolute against the current folder, "." components and
// repeated separators dropped. A path with ".." is resolved on the file
// system as far as it exists, as the system would walk it through links.
// An empty path stays empty.
CString AbsolutePath(const std::string& path);

// A file to be replaced (a snapshot): AbsolutePath, and when that names a
// symbolic link, the file it leads to, so that a save replaces the file and
// not the link.
CString FileThroughLinks(const std::string& path);
