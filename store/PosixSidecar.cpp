/*
 * Saves and restores the mode bits of a snapshot's entries, and its file system format, in a
 * second file tied to the snapshot by size and MD5. Writing builds the whole content in memory,
 * ends it with a digest of itself and hands it over in one piece. Reading checks from the outside
 * in: size limit, magic and version, own digest, then record count, length and the snapshot's
 * fingerprint. Only after the last check are the table and the format changed. The snapshot must
 * already be complete under its final name, because both directions hash it from disk.
 */
#include "store/PosixSidecar.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/platform/CFile.h"
#include "engine/platform/FileReplace.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/SystemError.h"
#include "store/FileDigest.h"
#include "store/Md5.h"
#include "store/SnapshotNames.h"

namespace {

constexpr std::string_view kMagic = "TVKPOSIX";
constexpr uint32_t kVersion = 2;
constexpr size_t kMostFormatBytes = 255;
constexpr size_t kDigest = 16;
// Adds up to 40: magic at 0, version at 8, fingerprint at 12, record count at 36. The modes start
// at 40.
constexpr size_t kHeader = 8 + 4 + 8 + kDigest + 4;

void PutUnsigned(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// Does no bounds check: the caller makes sure that at + bytes lies within `in`.
uint64_t GetUnsigned(std::string_view in, size_t at, int bytes)
{
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(in[at + static_cast<size_t>(i)]);
    return value;
}

std::string DigestOf(std::string_view bytes)
{
    CMd5 md5;
    md5.Update(bytes.data(), bytes.size());
    unsigned char digest[kDigest];
    md5.Final(digest);
    return std::string(reinterpret_cast<const char*>(digest), kDigest);
}

// The size and digest of the snapshot file: what makes a sidecar its own.
bool Fingerprint(const CString& snapshotFile, std::string& fingerprint)
{
    CFile file;
    unsigned char digest[kDigest];
    if (!file.Open(snapshotFile, CFile::modeRead))
        return false;
    const uint64_t size = file.GetLength();
    file.Abort();
    if (!GetFileDigest(snapshotFile, digest))
        return false;
    fingerprint.clear();
    // Gives 24 bytes laid out as in the header, so the reader can compare them in one go at offset
    // 12.
    PutUnsigned(fingerprint, size, 8);
    fingerprint.append(reinterpret_cast<const char*>(digest), kDigest);
    return true;
}

bool AnyKnown(const CItemTable& table)
{
    for (const CAttributes& item : table) {
        if (item.m_nMode & MODE_KNOWN)
            return true;
    }
    return false;
}

enum class Got { Whole, Unreadable, TooLarge };

// The whole file, unless it is larger than `limit` bytes.
Got ReadWhole(const CString& file, uint64_t limit, std::string& bytes)
{
    CFile in;
    if (!in.Open(file, CFile::modeRead))
        return Got::Unreadable;
    const uint64_t size = in.GetLength();
    // Tested before the resize, so an oversized file costs no memory.
    if (size > limit)
        return Got::TooLarge;
    bytes.resize(static_cast<size_t>(size));
    try {
        size_t got = 0;
        // A read may return less than asked; 0 means the end came early, and the resize below then
        // drops the unfilled tail.
        while (got < bytes.size()) {
            const size_t part = in.Read(bytes.data() + got, bytes.size() - got);
            if (part == 0)
                break;
            got += part;
        }
        bytes.resize(got);
    } catch (const CFileException&) {
        return Got::Unreadable;
    }
    return Got::Whole;
}

// 0, or the errno value.
int WriteSidecarOf(const CString& snapshotFile, const CItemTable& table, const CString& fileSystem)
{
    const CString sidecar = PosixSidecarName(snapshotFile);
    // There is nothing to record, so the aim is that no sidecar exists; one that was never there
    // (ENOENT) counts as success.
    if (!AnyKnown(table) && fileSystem.IsEmpty()) {
        // A sidecar of an earlier snapshot of that name would be foreign now.
        return RemoveFile(sidecar) || GetLastError() == ENOENT ? 0 : GetLastError();
    }
    std::string bytes(kMagic);
    PutUnsigned(bytes, kVersion, 4);
    std::string fingerprint;
    // EIO stands in when no error code is set, because returning 0 would report success.
    if (!Fingerprint(snapshotFile, fingerprint))
        return GetLastError() != 0 ? GetLastError() : EIO;
    bytes += fingerprint;
    PutUnsigned(bytes, static_cast<uint64_t>(table.GetSize()), 4);
    bytes.reserve(bytes.size() + 2 * static_cast<size_t>(table.GetSize()) + kDigest);
    for (const CAttributes& item : table)
        PutUnsigned(bytes, item.m_nMode & (MODE_KNOWN | MODE_BITS), 2);
    std::string format = fileSystem.ToFileName();
    // The reader allows for at most 255 format bytes, so a longer name is stored as unknown, with
    // length 0.
    if (format.size() > kMostFormatBytes)
        format.clear();
    PutUnsigned(bytes, format.size(), 4);
    bytes += format;
    // The digest is computed before the append, so it covers everything up to here but not itself.
    bytes += DigestOf(bytes);
    return WriteFileWhole(sidecar, SnapshotTemporaryName(sidecar), bytes);
}

}  // namespace

CString PosixSidecarName(const CString& snapshotFile) { return snapshotFile + u".posix"; }

SidecarState WritePosixSidecar(const CString& snapshotFile, const CItemTable& table, int& error,
                               const CString& fileSystem)
{
    error = WriteSidecarOf(snapshotFile, table, fileSystem);
    if (error != 0)
        return SidecarState::Unwritten;
    // Repeats the test in WriteSidecarOf, so None means that no sidecar was written.
    return AnyKnown(table) || !fileSystem.IsEmpty() ? SidecarState::Written : SidecarState::None;
}

SidecarState ReadPosixSidecar(const CString& snapshotFile, CItemTable& table, CString* fileSystem)
{
    const CString sidecar = PosixSidecarName(snapshotFile);
    if (!PathFileExists(sidecar))
        return SidecarState::None;
    const uint64_t records = static_cast<uint64_t>(table.GetSize());
    std::string bytes;
    // Larger than this snapshot's sidecar: one of a larger snapshot.
    const uint64_t modesEnd = kHeader + 2 * records;
    // The limit is the largest valid sidecar for this table: with 3 records the modes end at 46,
    // and 4 + 255 + 16 more make 321 bytes.
    switch (ReadWhole(sidecar, modesEnd + 4 + kMostFormatBytes + kDigest, bytes)) {
    case Got::Whole: break;
    case Got::Unreadable: return SidecarState::Damaged;
    case Got::TooLarge: return SidecarState::Foreign;
    }
    // A file shorter than the header gets version 0, which the next test rejects, and is not read
    // past its end.
    const uint64_t version = bytes.size() < kHeader ? 0 : GetUnsigned(bytes, 8, 4);
    if (bytes.size() < kHeader + kDigest || bytes.compare(0, kMagic.size(), kMagic) != 0 ||
        (version != 1 && version != kVersion))
        return SidecarState::Damaged;
    const std::string_view body(bytes.data(), bytes.size() - kDigest);
    // Comes before the count and lengths are used, so a mismatch in those means another snapshot,
    // not altered bytes.
    if (DigestOf(body) != bytes.substr(body.size()))
        return SidecarState::Damaged;
    // Version 2: the format's length and bytes after the modes.
    uint64_t formatBytes = 0;
    // If the body is too short to hold the length, formatBytes stays 0 and the size test below
    // fails.
    if (version == kVersion && body.size() >= modesEnd + 4)
        formatBytes = GetUnsigned(bytes, static_cast<size_t>(modesEnd), 4);
    // With 3 records and "ext4", end is 46 + 4 + 4 = 54, and the file has 70 bytes.
    const uint64_t end = version == kVersion ? modesEnd + 4 + formatBytes : modesEnd;
    std::string fingerprint;
    // The fingerprint comes last because it reads the whole snapshot file. The exact size match
    // also keeps the mode reads below within bounds.
    if (GetUnsigned(bytes, kHeader - 4, 4) != records || body.size() != end ||
        !Fingerprint(snapshotFile, fingerprint) || bytes.compare(12, fingerprint.size(), fingerprint) != 0)
        return SidecarState::Foreign;
    // The body stops at `end`, so the rest of it is exactly the format. A version 1 file leaves
    // *fileSystem untouched.
    if (fileSystem && version == kVersion)
        *fileSystem = CString::FromFileName(std::string_view(body).substr(static_cast<size_t>(modesEnd) + 4));
    // Modes are matched to entries by position alone, so the table must still be in the snapshot's
    // record order.
    for (int i = 0; i < table.GetSize(); ++i)
        table[i].m_nMode = static_cast<uint16_t>(GetUnsigned(bytes, kHeader + 2 * static_cast<size_t>(i), 2)) &
                           (MODE_KNOWN | MODE_BITS);
    return SidecarState::Read;
}
