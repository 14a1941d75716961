#pragma once
// The MD5 digest of a whole file, read in DIGEST_BLOCK pieces through one
// buffer.

#include <cstddef>

#include "engine/platform/CString.h"

inline constexpr size_t DIGEST_BLOCK = 0x20000;  // 128 KiB

// False, the 16 bytes untouched, when `digest` is null, the file cannot be
// opened, or a read fails in the middle (no digest of part of a file).
bool GetFileDigest(const CString& path, unsigned char* digest);
