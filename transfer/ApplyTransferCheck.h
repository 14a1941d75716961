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
struct ManifestEntry;

// Files with digests holding no more than this are checked by digest even
// when no one asked for it.
inline constexpr uint64_t APPLY_CHEAP_DIGEST_BYTES = uint64_t{64} << 20;

// True when the check reads the digests of the transfer's files too.
bool TransferCheckReadsDigests(const Manifest& manifest, bool verify);

// Empty when the transfer holds the entry as listed (its digest read with
// `digests`); else the reason. ECANCELED as the last error when stopped.
CString ProblemOfTransferEntry(const CRootedFolder& transfer, const ManifestEntry& entry, bool digests,
                               const std::function<bool()>& stop);

enum class TransferState { Whole, Damaged, Stopped };

// One line in `errors` per entry that is not as listed, named below `shownRoot`.
TransferState CheckTransferFolder(const CRootedFolder& transfer, const CString& shownRoot, const Manifest& manifest,
                                  bool verify, const std::function<bool()>& stop, std::vector<CString>& errors);
