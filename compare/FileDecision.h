#pragma once
// The decision for a source file (or link) against its snapshot partner of
// the same kind: unchanged, changed, or to be settled by the source file's
// digest once it has been read. By default size, attributes, both times and
// then digests over all 16 bytes decide; the options of CompareOptions relax
// or tighten that for trees that were filled by copying.

#include <cstdint>
#include <optional>

#include "engine/Attributes.h"
#include "engine/WorkerState.h"

// Digest bytes that a snapshot file keeps of each digest.
inline constexpr int STORED_DIGEST_BYTES = 4;

struct DecisionRules {
    bool cutSizes = false;            // a table read from a snapshot file: compare the low 32 bits
    bool ignoreCreationTime = false;  // size, attributes and last-write time decide
    bool content = false;             // equal sizes: a snapshot digest decides whatever the times say
    int digestBytes = DIGEST_SIZE;    // leading digest bytes that must agree
    int64_t timeWindow = 0;           // seconds two equal times may differ by
    int64_t timeShiftHours = 0;       // whole hours two equal times may differ by, within the window
};

// Whether two times (seconds) are equal under the rules' window and shift.
// A missing time (a birth time the file system does not keep, -1) equals
// only a missing one.
bool SameTime(int64_t a, int64_t b, const DecisionRules& rules);

// For a listed file whose size, attributes and known digest bytes agree
// with its snapshot partner: which options would make it equal, for the
// outcome's hints. Nothing when a time differs beyond them.
struct TimeFix {
    bool creation = false;  // --ignore-creation-time: its creation time differs
    bool second = false;    // a window of a second: last-write times a second apart (FAT's 2-second steps)
    bool hours = false;     // a shift of whole hours (daylight saving on FAT), within a second
};
std::optional<TimeFix> TimeFixOf(const CAttributes& source, const CAttributes& snapshot, const DecisionRules& rules);

DecisionRules RulesFor(const CompareOptions& options, const FolderSummary& source, const FolderSummary& snapshot);

enum class Verdict {
    Unchanged,
    Changed,
    SizeChanged,    // changed, and the source keeps no digest
    ChangedToHash,  // changed; the source gets its file's digest if it can be read
    DigestDecides,  // the source file's digest against the snapshot's; unreadable: unchanged
};

Verdict Decide(const CAttributes& source, const CAttributes& snapshot, const DecisionRules& rules);

// `cut`: only the low 32 bits are known on one side.
inline bool SameSize(uint64_t a, uint64_t b, bool cut)
{
    return cut ? static_cast<uint32_t>(a) == static_cast<uint32_t>(b) : a == b;
}

bool SameDigest(const unsigned char* a, const unsigned char* b, int bytes);

// For a file found unchanged: both tables know its mode (a snapshot knows
// modes from its POSIX sidecar), and the permission bits that a copy
// carries differ. Set-user and set-group bits never travel; links have no
// mode of their own.
bool ModeChanged(const CAttributes& source, const CAttributes& snapshot);
