#pragma once
// Path-level services: existence, folder creation, rename, removal, link
// targets. Every one works on paths of any length.

#include "engine/platform/CString.h"

// Result codes of folder creation, as the copy reports them.
inline constexpr int ERROR_SUCCESS = 0;
inline constexpr int ERROR_PATH_NOT_FOUND = 3;
inline constexpr int ERROR_FILE_EXISTS = 80;
inline constexpr int ERROR_BAD_PATHNAME = 161;
inline constexpr int ERROR_ALREADY_EXISTS = 183;
inline constexpr int ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr int ERROR_CANCELLED = 1223;

// True when a file-system object (folder, file, anything) has this name.
bool PathFileExists(const CString& path);
// True when the path names a folder (links followed).
bool IsFolder(const CString& path);

// Creates the folder with every missing folder above it: 0 on success, 183
// when it exists already, 3 when a part of the path is missing or not a
// folder, 206 when the name is too long, 161 for a relative path, another
// non-zero code otherwise. The last error holds the errno value.
int CreateDirectoryWithParents(const CString& path);
// The result code of a folder creation that failed with errno `error`.
int FolderCreationCode(int error);

// Moves `from` to `to`; fails (false, last error set) when `to` exists.
bool RenameNoReplace(const CString& from, const CString& to);

// Makes `link` a second name of the file `existing` (a link there is not
// followed); false (last error set) when it fails, as on a file system
// without hard links (EPERM, EOPNOTSUPP, ENOSYS).
bool CreateHardLink(const CString& existing, const CString& link);

// Removes a file; false (last error set) on failure.
bool RemoveFile(const CString& path);

// The target text of the symbolic link at `path`, exactly as stored (its
// bytes decoded as names are); false (last error set) when it is no link or
// cannot be read.
bool ReadLinkTarget(const CString& path, CString& target);
