/*
 * Carries one small file into the transfer and tells how that ended, with shared helpers for
 * temporary names, digests, renaming and cleaning up. Carry repeats CarryVersion while the source
 * changes; each pass opens the source, fills a temporary entry, checks that the source stayed the
 * same, closes the copy with its time and permissions, and only then renames it. The first half of
 * m_pBuffers holds the bytes written from MoveBytes until ReadsTheSame compares them, so one
 * carrier serves one thread and one file at a time.
 */
#include "transfer/CopyCarrier.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "engine/Attributes.h"
#include "engine/platform/SystemError.h"
#include "store/Md5.h"
#include "transfer/MediumErrors.h"
#include "engine/ReservedNames.h"

namespace {

// A file changed this recently may still be being written, and a write into
// pages not yet on their disk need not change the file's times: its copy is
// checked against a second read.
constexpr int64_t kRecentChange = 120'000'000'000;  // ns

}  // namespace

CString TemporaryPathOf(const CString& destination, int slash, bool* cut)
{
    CString name = destination.Mid(slash + 1);
    CString temporary = TemporaryName(name);
    constexpr int kBytesPerUnit = 3;  // at most, in UTF-8
    const int whole = name.GetLength();
    // The first test is a cheap bound that spares the conversion: 80 UTF-16 units give at most 240
    // bytes. Past it the real byte count decides, and the name loses one unit at a time from its
    // end, down to one.
    while (temporary.GetLength() * kBytesPerUnit > static_cast<int>(ENTRY_NAME_MAX) &&
           temporary.ToFileName().size() > ENTRY_NAME_MAX && name.GetLength() > 1) {
        name = name.Left(name.GetLength() - 1);
        temporary = TemporaryName(name);
    }
    if (cut)
        *cut = name.GetLength() != whole;
    return destination.Left(slash + 1) + temporary;
}

bool RecentlyChangedVersion(const FileVersion& version)
{
    const int64_t changed = version.changedSeconds * 1'000'000'000LL + version.changedNanoseconds;
    // A change time ahead of the clock gives a negative difference and so counts as recent.
    return FileClockNow() - changed < kRecentChange;
}

// Without a digest in the table the setting alone decides. With one, it is taken again when size
// or whole seconds differ from the table, or the version is recent.
bool RecordsNeedDigest(const CAttributes& item, const FileVersion& version, bool digests)
{
    if (!item.HasDigest())
        return digests;
    // Of a version changed of late the walk may have hashed other bytes than those carried.
    const bool seen = item.m_nSize == version.size && item.m_tModified == version.modifiedSeconds;
    return !seen || RecentlyChangedVersion(version);
}

bool PutInPlace(const CRootedFolder& transfer, const CarryPlace& place, std::vector<CString>& errors)
{
    if (transfer.Rename(place.temporaryRelative, place.destinationRelative, true))
        return true;
    // Formatted before the removal, which can replace the system's last error.
    errors.push_back(place.destination + u" - " + FormatSystemError());
    if (!transfer.Remove(place.temporaryRelative, false))
        errors.push_back(place.temporary + u" - " + FormatSystemError());
    return false;
}

// Other ends, Changed among them, add no line here, since the caller may try again; a failed
// removal is named whatever the end.
void DropTemporary(const CRootedFolder& transfer, const CarryPlace& place, BlockEnd end, int error, bool sizeKnown,
                   std::vector<CString>& errors)
{
    if (end == BlockEnd::ReadFailed)
        errors.push_back(place.source + u" - " + FormatSystemError(error));
    else if (end == BlockEnd::WriteFailed)
        errors.push_back(place.destination + u" - " + MediumErrorText(MediumStep::Write, error, !sizeKnown));
    if (!transfer.Remove(place.temporaryRelative, false))
        errors.push_back(place.temporary + u" - " + FormatSystemError());
}

CSmallFileCarrier::CSmallFileCarrier(const CRootedFolder& source, const CRootedFolder& transfer,
                                     const CarryRules& rules)
    : m_rules(rules), m_pBuffers(std::make_unique<unsigned char[]>(2 * LARGEST))
{
    m_source.KeepFoldersOpen();
    m_transfer.KeepFoldersOpen();
    m_source.OpenSame(source);
    m_transfer.OpenSame(transfer);
}

void CSmallFileCarrier::Carry(const CarryPlace& place, const CAttributes& item, CarriedFile& carried)
{
    for (int attempt = 0; attempt < COPY_READ_ATTEMPTS; ++attempt) {
        carried.end = CarryVersion(place, item, carried);
        if (carried.end != BlockEnd::Changed)
            return;
    }
    // The end stays Changed after the third pass, so this line is what names the failure.
    carried.errors.push_back(place.source + u" - " + CHANGED_WHILE_READ_TEXT);
}

BlockEnd CSmallFileCarrier::CarryVersion(const CarryPlace& place, const CAttributes& item, CarriedFile& carried)
{
    CFile input;
    FileVersion& version = carried.version;
    // Never through a link, and nothing but a regular file is read.
    if (!input.OpenVersion(m_source, place.sourceRelative, place.source, version)) {
        // Kept at once: Describe below can replace the last error.
        const int error = GetLastError();
        EntryStatus status;
        const bool kindRefused = error == ELOOP || error == ENXIO || error == EISDIR;
        if (kindRefused && m_source.Describe(place.sourceRelative, status) && status.kind != EntryKind::File)
            carried.errors.push_back(place.source + u" - " + CHANGED_KIND_TEXT);
        else
            carried.errors.push_back(place.source + u" " + FormatSystemError(error));
        return BlockEnd::ReadFailed;
    }
    // 131072 bytes are still carried here, 131073 are not; nothing has been made in the transfer
    // yet.
    if (version.size > LARGEST)
        return BlockEnd::ByJob;
    carried.hasDigest = RecordsNeedDigest(item, version, m_rules.digests);
    CFile output;
    bool made = output.Open(m_transfer, place.temporaryRelative, place.temporary,
                            CFile::modeCreate | CFile::modeWrite | CFile::modeNoFollow | CFile::modeCreateNew);
    // Left by a copy that was killed: removed, and made anew.
    if (!made && GetLastError() == EEXIST && m_transfer.Remove(place.temporaryRelative, false))
        made = output.Open(m_transfer, place.temporaryRelative, place.temporary,
                           CFile::modeCreate | CFile::modeWrite | CFile::modeNoFollow | CFile::modeCreateNew);
    if (!made) {
        carried.errors.push_back(place.destination + u" - " + MediumErrorText(MediumStep::MakeEntry, GetLastError()));
        return BlockEnd::WriteFailed;
    }
    // Decided once, so that MoveBytes has filled the buffer whenever ReadsTheSame compares it;
    // asked again later, the answer could differ as the clock moves on.
    const bool recent = RecentlyChangedVersion(version);
    int error = 0;
    BlockEnd end = MoveBytes(input, output, carried, recent, error);
    FileVersion now;
    // Described only after the last byte was read, so a change during the reading shows up against
    // the version opened.
    if (end == BlockEnd::Whole && !input.Describe(now)) {
        error = GetLastError();
        end = BlockEnd::ReadFailed;
    }
    if (end == BlockEnd::Whole && now != version)
        end = BlockEnd::Changed;
    if (end == BlockEnd::Whole && recent)
        end = ReadsTheSame(input, static_cast<size_t>(version.size), error);
    if (end == BlockEnd::Whole)
        end = Finish(output, version, error);
    if (end != BlockEnd::Whole) {
        output.Abort();
        DropTemporary(m_transfer, place, end, error, m_rules.sizeKnown, carried.errors);
        return end;
    }
    // PutInPlace itself names and removes a temporary entry it could not rename, so DropTemporary
    // is not needed.
    return PutInPlace(m_transfer, place, carried.errors) ? BlockEnd::Whole : BlockEnd::WriteFailed;
}

BlockEnd CSmallFileCarrier::MoveBytes(CFile& input, CFile& output, CarriedFile& carried, bool recent, int& error)
{
    const size_t size = static_cast<size_t>(carried.version.size);
    unsigned char* const buffer = m_pBuffers.get();
    size_t got = 0;
    bool refused = false;
    // Where nothing needs the bytes they need not pass through this process.
    if (size > 0 && m_bInKernel && !carried.hasDigest && !recent)
        got = output.TransferFrom(input, size, refused);
    try {
        // When the bytes are needed, got is still 0 and the buffer takes the file from its first
        // byte. Otherwise it takes what the system left: 3000 bytes of 8000 after 5000 were
        // copied. The limit also leaves out bytes added since; the later description finds that
        // growth.
        const size_t read = got < size ? input.ReadDirect(buffer, size - got) : 0;
        // The system refused a copy that reading could make: it is not asked again.
        m_bInKernel = m_bInKernel && !(refused && got == 0 && read > 0);
        // An inner try of its own tells a failed write from a failed read; both throw the same
        // type.
        try {
            output.WriteDirect(buffer, read);
        } catch (const CFileException& failure) {
            error = failure.m_nError;
            return BlockEnd::WriteFailed;
        }
        got += read;
    } catch (const CFileException& failure) {
        error = failure.m_nError;
        return BlockEnd::ReadFailed;
    }
    if (got != size)
        return BlockEnd::Changed;  // shorter than described
    if (carried.hasDigest) {
        CMd5 md5;
        md5.Update(buffer, size);
        md5.Final(carried.digest);
    }
    return BlockEnd::Whole;
}

BlockEnd CSmallFileCarrier::ReadsTheSame(CFile& input, size_t size, int& error)
{
    // The second half, because the first still holds what was written.
    unsigned char* const again = m_pBuffers.get() + LARGEST;
    try {
        if (input.ReadAt(again, size, 0) != size)
            return BlockEnd::Changed;
    } catch (const CFileException& failure) {
        error = failure.m_nError;
        return BlockEnd::ReadFailed;
    }
    return std::memcmp(m_pBuffers.get(), again, size) == 0 ? BlockEnd::Whole : BlockEnd::Changed;
}

BlockEnd CSmallFileCarrier::Finish(CFile& output, const FileVersion& version, int& error)
{
    try {
        const std::optional<uint32_t> permissions =
            m_rules.holdsModes ? std::optional(version.permissions) : std::nullopt;
        // Closed before the rename, so an error reported only on closing still keeps the copy from
        // its final name.
        output.Close(permissions, version.modifiedSeconds, version.modifiedNanoseconds);
    } catch (const CFileException& failure) {
        error = failure.m_nError;
        return BlockEnd::WriteFailed;
    }
    return BlockEnd::Whole;
}
