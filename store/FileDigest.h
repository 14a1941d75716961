#pragma once
// The MD5 digest of one entry: a file's content, read in DIGEST_BLOCK pieces
// through one buffer, or a symbolic link's target text (its bytes as stored),
// for the link is never followed.

#include <cstddef>
#include <functional>

#include "engine/platform/CString.h"

class CFile;
class CRootedFolder;

inline constexpr size_t DIGEST_BLOCK = 0x20000;  // 128 KiB

// 0, with the 16 bytes in `digest`, or the errno value with `digest`
// untouched: the entry cannot be opened or read (no digest of part of a
// file), is neither a regular file nor a link, `digest` is null (EINVAL),
// or `betweenBlocks` (may be empty) returned false (ECANCELED). It is called
// between the blocks of a file, and is where a pause holds.
int GetEntryDigest(const CString& path, bool link, unsigned char* digest, const std::function<bool()>& betweenBlocks);

// The walk's form: reads through the caller's buffer of DIGEST_BLOCK bytes
// and calls `afterBlock` with the byte count of every block it hashed; its
// false stops before the next block (ECANCELED).
int GetEntryDigest(const CString& path, bool link, unsigned char* digest, unsigned char* buffer,
                   const std::function<bool(size_t)>& afterBlock);

// The same for entry `relative` of the tree, reached only through its
// folders, each opened by itself and never through a link; `path` names the
// entry for the fault seam. The other forms open the entry's folder as its
// path says.
int GetEntryDigest(const CRootedFolder& tree, const CString& relative, const CString& path, bool link, unsigned char* digest,
                   unsigned char* buffer, const std::function<bool(size_t)>& afterBlock);

// The digest of an open file from its position to its end, which then
// closes it; 0 or the errno value, as above.
int GetOpenFileDigest(CFile& file, unsigned char* digest, unsigned char* buffer,
                      const std::function<bool(size_t)>& afterBlock);

// A regular file's digest; false as GetEntryDigest fails.
bool GetFileDigest(const CString& path, unsigned char* digest);
