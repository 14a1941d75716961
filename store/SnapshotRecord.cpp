// One record of the snapshot file: the fixed part goes through one buffer,
// so a record costs a few calls of the buffered CFile and no system call.

#include <algorithm>
#include <memory>
#include <utility>

#include "engine/Attributes.h"
#include "engine/platform/CFile.h"
#include "store/SnapshotFormat.h"

namespace {

// Texts up to this many code units are read straight into their buffer; a
// longer length is only believed as far as the file has the bytes.
constexpr size_t kDirectTextUnits = 32768;

constexpr size_t kUnit = sizeof(char16_t);

// Names up to this many code units are read onto the stack first, so that
// the name can share the path's buffer.
constexpr int32_t kSharedNameUnits = 512;

char16_t* Adopt(std::unique_ptr<char16_t[]> buffer, size_t units)
{
    if (units == 0)
        return nullptr;
    buffer[units] = u'\0';
    return buffer.release();
}

// Reads a long text into a buffer that doubles as the bytes come, so that a
// length that the file does not back costs no more memory than the bytes
// that are there.
bool ReadLongText(CFile& file, size_t length, char16_t*& text, int32_t& kept)
{
    size_t capacity = kDirectTextUnits;
    auto buffer = std::make_unique_for_overwrite<char16_t[]>(capacity + 1);
    size_t have = 0;
    bool whole = true;
    for (;;) {
        const size_t want = capacity - have;
        const size_t got = file.Read(buffer.get() + have, want * kUnit);
        have += got / kUnit;
        if (got < want * kUnit) {
            whole = false;
            break;
        }
        if (have == length)
            break;
        capacity = std::min(length, 2 * capacity);
        auto larger = std::make_unique_for_overwrite<char16_t[]>(capacity + 1);
        std::copy_n(buffer.get(), have, larger.get());
        buffer = std::move(larger);
    }
    kept = static_cast<int32_t>(have);
    text = Adopt(std::move(buffer), have);
    return whole;
}

void WriteText(CFile& file, std::u16string_view text, int32_t storedLength)
{
    // A length of 0 or less is kept as it was read; a text is written only
    // when there is one.
    WriteInt32(file, text.empty() ? std::min(storedLength, 0) : static_cast<int32_t>(text.size()));
    file.Write(text.data(), text.size() * kUnit);
}

bool ReadTextInto(CFile& file, char16_t*& text, int32_t& length)
{
    delete[] std::exchange(text, nullptr);
    int32_t stored;
    if (!ReadInt32(file, stored))
        return false;
    length = stored;
    return ReadText(file, stored, text, length);
}

// Each text in a buffer of its own: for names too long for the stack, and
// lengths of 0 or less.
RecordEnd ReadSeparateTexts(CFile& file, CAttributes& item, int32_t nameLength)
{
    if (!ReadText(file, nameLength, item.m_pszName, item.m_nNameLen))
        return RecordEnd::Cut;
    return ReadTextInto(file, item.m_pszPath, item.m_nPathLen) ? RecordEnd::Whole : RecordEnd::Cut;
}

// The name, then the path, into the record; the usual record's two texts
// share one buffer, so that a load costs one allocation per entry.
RecordEnd ReadTexts(CFile& file, CAttributes& item, int32_t nameLength)
{
    item.ClearTexts();
    if (nameLength <= 0 || nameLength > kSharedNameUnits)
        return ReadSeparateTexts(file, item, nameLength);
    char16_t name[kSharedNameUnits];
    const size_t nameUnits = file.Read(name, static_cast<size_t>(nameLength) * kUnit) / kUnit;
    const std::u16string_view nameRead(name, nameUnits);
    int32_t pathLength = 0;
    if (nameUnits < static_cast<size_t>(nameLength) || !ReadInt32(file, pathLength)) {
        item.SetName(nameRead);  // the whole code units that are there
        return RecordEnd::Cut;
    }
    if (pathLength <= 0 || static_cast<size_t>(pathLength) > kDirectTextUnits) {
        item.SetName(nameRead);
        return ReadText(file, pathLength, item.m_pszPath, item.m_nPathLen) ? RecordEnd::Whole : RecordEnd::Cut;
    }
    char16_t* path = item.PrepareTexts(nameRead, pathLength);
    const size_t pathUnits = file.Read(path, static_cast<size_t>(pathLength) * kUnit) / kUnit;
    if (pathUnits == static_cast<size_t>(pathLength))
        return RecordEnd::Whole;
    item.CutPath(static_cast<int32_t>(pathUnits));
    return RecordEnd::Cut;
}

}  // namespace

bool ReadInt32(CFile& file, int32_t& value)
{
    unsigned char bytes[4];
    if (file.Read(bytes, sizeof bytes) != sizeof bytes)
        return false;
    value = DecodeLittleEndian<int32_t>(bytes);
    return true;
}

void WriteInt32(CFile& file, int32_t value)
{
    unsigned char bytes[4];
    EncodeLittleEndian(bytes, value);
    file.Write(bytes, sizeof bytes);
}

bool ReadText(CFile& file, int32_t length, char16_t*& text, int32_t& kept)
{
    text = nullptr;
    kept = length;
    if (length <= 0)
        return true;
    const auto units = static_cast<size_t>(length);
    if (units > kDirectTextUnits)
        return ReadLongText(file, units, text, kept);
    auto buffer = std::make_unique_for_overwrite<char16_t[]>(units + 1);
    const size_t got = file.Read(buffer.get(), units * kUnit);
    const size_t whole = got / kUnit;
    kept = static_cast<int32_t>(whole);
    text = Adopt(std::move(buffer), whole);
    return whole == units;
}

RecordEnd ReadRecord(CFile& file, CAttributes& item)
{
    item.m_bVanished = 0;
    item.m_bChanged = 0;
    unsigned char fixed[RECORD_FIXED_SIZE];
    const size_t got = file.Read(fixed, sizeof fixed);
    if (got == 0)
        return RecordEnd::AtEnd;
    if (got < sizeof fixed)
        return RecordEnd::Cut;
    item.m_dwAttributes = DecodeLittleEndian<uint32_t>(fixed + OFFSET_ATTRIBUTES);
    item.m_tCreated = DecodeLittleEndian<int64_t>(fixed + OFFSET_CREATED);
    item.m_tModified = DecodeLittleEndian<int64_t>(fixed + OFFSET_MODIFIED);
    item.m_nSize = DecodeLittleEndian<uint32_t>(fixed + OFFSET_SIZE);
    item.m_nParent = DecodeLittleEndian<int32_t>(fixed + OFFSET_PARENT);
    item.m_nFirstChild = DecodeLittleEndian<int32_t>(fixed + OFFSET_FIRST_CHILD);
    std::memcpy(item.m_Digest, fixed + OFFSET_DIGEST, RECORD_DIGEST_BYTES);
    std::memset(item.m_Digest + RECORD_DIGEST_BYTES, 0, DIGEST_SIZE - RECORD_DIGEST_BYTES);

    return ReadTexts(file, item, DecodeLittleEndian<int32_t>(fixed + OFFSET_NAME_LENGTH));
}

void WriteRecord(CFile& file, const CAttributes& item)
{
    unsigned char fixed[OFFSET_NAME_LENGTH];  // the fixed part without n, which WriteText writes
    EncodeLittleEndian(fixed + OFFSET_ATTRIBUTES, item.m_dwAttributes);
    EncodeLittleEndian(fixed + OFFSET_CREATED, item.m_tCreated);
    EncodeLittleEndian(fixed + OFFSET_MODIFIED, item.m_tModified);
    EncodeLittleEndian(fixed + OFFSET_SIZE, static_cast<uint32_t>(item.m_nSize));  // the format keeps the low 32 bits
    EncodeLittleEndian(fixed + OFFSET_PARENT, item.m_nParent);
    EncodeLittleEndian(fixed + OFFSET_FIRST_CHILD, item.m_nFirstChild);
    std::memcpy(fixed + OFFSET_DIGEST, item.m_Digest, RECORD_DIGEST_BYTES);
    file.Write(fixed, sizeof fixed);
    WriteText(file, item.NameView(), item.m_nNameLen);
    WriteText(file, item.PathView(), item.m_nPathLen);
}

void CAttributes::Write(CFile& file) const { WriteRecord(file, *this); }

void CAttributes::Read(CFile& file) { ReadRecord(file, *this); }
