#pragma once
// The Folder Scan Image file (.fsi): its layout, and the record reader and
// writer that the load and save jobs (store/SnapshotFile.cpp) run on.
//
// Layout: little-endian integers, UTF-16LE texts, no signature.
//   int32  N = 2 * L, L the length of the root path in code units
//   2 * N bytes: the root path, one NUL, L - 1 zero code units (nothing for L = 0)
//   int32  folder count, int32 file count
//   one record per entry, in table order (at least 44 bytes each):
//     uint32 attributes, int64 created, int64 modified, uint32 size,
//     int32 parent, int32 first child, digest bytes 0..3,
//     int32 n, 2n bytes name (none when n <= 0), int32 p, 2p bytes path (none when p <= 0)
//
// What a load guarantees, whatever the file holds:
// - m_nFolders and m_nFiles of the summary are >= 0 and add up to the size
//   of the table (the count rule the other jobs rely on).
// - Every text is null or a buffer of its length + 1 code units ending in a
//   NUL. A length field of 0 or less stays as stored, with a null text.
// - Memory follows the file's size: the table never has more than
//   (bytes after the header) / 44 + SNAPSHOT_SPARE_RECORDS records, and a
//   text never takes more than about twice the bytes that are there for it.
// - m_nParent and m_nFirstChild are as stored, not checked: a damaged file
//   can point anywhere, so a user of the table checks an index before use.
// - Digest bytes 4..15 are zero; the counts are the stored ones, not
//   recounted by bit 0x10, for a file read to its last record.
//
// Files that are not as the writer writes them:
// - Ends between two records (fewer records than the header counts): the
//   missing records are default records and the counts stay as stored, as
//   long as the header's count is one the file could hold (see above).
//   m_nRecordsRead tells how many came from the file. Not marked damaged.
// - Shorter than its header: an empty table, counts 0, the root path as far
//   as it was read. Damaged.
// - Negative counts, counts beyond what the file could hold, a file that ends
//   inside a record, a read error: the table holds the whole records read up
//   to that point, and the counts are recounted from them by bit 0x10.
//   Damaged (a read error sets m_nError instead).

#include <cstddef>
#include <cstdint>
#include <cstring>

class CAttributes;
class CFile;

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the file's integers and texts are read in host order");

// Bytes of a record before the name: the fixed fields and n.
inline constexpr size_t RECORD_FIXED_SIZE = 40;
// The smallest record: fixed fields, n and p, no texts.
inline constexpr int64_t RECORD_MIN_SIZE = 44;
// Missing records allowed beyond what the rest of the file could hold, so
// that a short file that ends between two records still loads as the
// format says.
inline constexpr int64_t SNAPSHOT_SPARE_RECORDS = 4096;
// Stored digest bytes.
inline constexpr size_t RECORD_DIGEST_BYTES = 4;

// Offsets inside the fixed part of a record.
inline constexpr size_t OFFSET_ATTRIBUTES = 0;
inline constexpr size_t OFFSET_CREATED = 4;
inline constexpr size_t OFFSET_MODIFIED = 12;
inline constexpr size_t OFFSET_SIZE = 20;
inline constexpr size_t OFFSET_PARENT = 24;
inline constexpr size_t OFFSET_FIRST_CHILD = 28;
inline constexpr size_t OFFSET_DIGEST = 32;
inline constexpr size_t OFFSET_NAME_LENGTH = 36;

template <class T>
T DecodeLittleEndian(const unsigned char* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

template <class T>
void EncodeLittleEndian(unsigned char* bytes, T value)
{
    std::memcpy(bytes, &value, sizeof value);
}

enum class RecordEnd {
    Whole,   // the record was read completely
    AtEnd,   // the file ended before the record's first byte
    Cut,     // the file ended inside the record
};

// Reads one record into `item`: marks cleared, then the fields in file
// order. When the file cuts the record, the fields it did not reach keep
// their values and a cut text keeps the whole code units that are there.
RecordEnd ReadRecord(CFile& file, CAttributes& item);
void WriteRecord(CFile& file, const CAttributes& item);

// False, `value` untouched, when the file ends before its four bytes.
bool ReadInt32(CFile& file, int32_t& value);
void WriteInt32(CFile& file, int32_t value);

// Reads a text of `length` code units into an owned buffer (null for a
// length of 0 or less); memory grows with the bytes actually read. False
// when the file ends first: `text` then holds the whole code units read and
// `kept` their number.
bool ReadText(CFile& file, int32_t length, char16_t*& text, int32_t& kept);
