#pragma once
// One small regular file of the copy carried into the transfer, by a thread
// of the batches (CopyBatches.h) that has both trees to itself. The file is
// opened and described in one step, never through a link, and read as one
// block of its described size: inside the system where nothing needs its
// bytes, else through a buffer that the digest, when the records need one,
// is taken from. It is written under its temporary name, made anew, given
// the version's permission bits and last-write time, and moved over its
// final name only when whole and the source is still the version opened.
//
// A write into pages of the source not yet on their disk (through a
// mapping) need not change its times, so a version changed of late is read
// a second time and compared byte for byte with what was written: no digest
// is needed for that. A file that changes on its way is read again, a few
// times at most, and then it is an error. A file larger than a block by the
// time it is opened is left to the job (ByJob), untouched.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/platform/CFile.h"
#include "engine/platform/CString.h"
#include "engine/platform/RootedFolder.h"

class CAttributes;
class CFile;

// How a file's copy ended (PartFull: a part took its last block and more
// may follow; Changed: the source changed while it was read; ByJob: left to
// the job's own way).
enum class BlockEnd { Whole, PartFull, Stopped, ReadFailed, WriteFailed, Changed, ByJob };

inline constexpr size_t COPY_BLOCK = 0x20000;  // 128 KiB

// Reads of a file that changes while it is read, before it is given up.
inline constexpr int COPY_READ_ATTEMPTS = 3;
inline constexpr std::u16string_view CHANGED_WHILE_READ_TEXT = u"изменялся во время копирования";
inline constexpr std::u16string_view CHANGED_KIND_TEXT = u"изменил тип во время копирования";

// Where one entry goes: full paths for the texts, and the paths below each root.
struct CarryPlace {
    CString source;
    CString sourceRelative;
    CString destination;
    CString destinationRelative;
    CString temporary;
    CString temporaryRelative;
};

// The temporary name of `destination` in its folder. A name near the longest
// one allowed has no room for the prefix; its beginning then serves, and
// `cut` is set: such a name need not be unique, so the job carries that
// entry itself, one at a time.
CString TemporaryPathOf(const CString& destination, int slash, bool* cut = nullptr);
// Whether a file of this version may still be being written: its copy is checked against a second read.
bool RecentlyChangedVersion(const FileVersion& version);
// Whether the records of `item` need the digest of `version`'s bytes: a
// digest in the table belongs to the version the walk saw, and of a version
// changed of late not even that is sure.
bool RecordsNeedDigest(const CAttributes& item, const FileVersion& version, bool digests);

// Moves the finished temporary entry over its destination; removes it when
// that fails. Each problem adds a line to `errors`.
bool PutInPlace(const CRootedFolder& transfer, const CarryPlace& place, std::vector<CString>& errors);
// Names why the copy did not arrive and removes its temporary entry.
void DropTemporary(const CRootedFolder& transfer, const CarryPlace& place, BlockEnd end, int error, bool sizeKnown,
                   std::vector<CString>& errors);

// What the copy of one entry gave.
struct CarriedFile {
    BlockEnd end = BlockEnd::Stopped;
    FileVersion version;  // of the bytes carried
    bool hasDigest = false;
    unsigned char digest[16] = {};
    std::vector<CString> errors;
};

struct CarryRules {
    bool digests = false;     // the copy makes digests
    bool holdsModes = true;   // the medium keeps permission bits
    bool sizeKnown = true;    // the medium tells its free room
};

class CSmallFileCarrier {
public:
    // The roots are taken over from the job's trees, which stay open while this lives.
    CSmallFileCarrier(const CRootedFolder& source, const CRootedFolder& transfer, const CarryRules& rules);
    CSmallFileCarrier(const CSmallFileCarrier&) = delete;
    CSmallFileCarrier& operator=(const CSmallFileCarrier&) = delete;

    // The largest file carried here: one block.
    static constexpr size_t LARGEST = COPY_BLOCK;

    void Carry(const CarryPlace& place, const CAttributes& item, CarriedFile& carried);

private:
    BlockEnd CarryVersion(const CarryPlace& place, const CAttributes& item, CarriedFile& carried);
    // The bytes of the opened version into `output`; Changed when fewer came.
    BlockEnd MoveBytes(CFile& input, CFile& output, CarriedFile& carried, bool recent, int& error);
    // Whether the source still holds the `size` bytes in the first buffer.
    BlockEnd ReadsTheSame(CFile& input, size_t size, int& error);
    // Closes the copy with the version's permission bits and time.
    BlockEnd Finish(CFile& output, const FileVersion& version, int& error);

    CRootedFolder m_source;
    CRootedFolder m_transfer;
    CarryRules m_rules;
    bool m_bInKernel = true;  // until the system refuses a copy inside it
    std::unique_ptr<unsigned char[]> m_pBuffers;  // two of LARGEST
};
