#pragma once
// The first step of an apply: the transfer folder holds every file and link
// of its manifest, of the listed kind and size, and, when digests are
// checked, with the listed content. A link's digest is always checked (one
// read of its text).

#include <functional>
#include <vector>

#include "engine/platform/CString.h"

class CRootedFolder;
struct Manifest;

// Files with digests holding no more than this are checked by digest even
// when no one asked for it.
inline constexpr uint64_t APPLY_CHEAP_DIGEST_BYTES = uint64_t{64} << 20;

// True when the check reads the digest of every file that has one; files
// in parts are checked as they are joined.
bool TransferCheckReadsDigests(const Manifest& manifest, bool verify);

enum class TransferState { Whole, Damaged, Stopped };

// One line in `errors` per entry that is not as listed, named below `shownRoot`.
TransferState CheckTransferFolder(const CRootedFolder& transfer, const CString& shownRoot, const Manifest& manifest,
                                  bool verify, const std::function<bool()>& stop, std::vector<CString>& errors);
