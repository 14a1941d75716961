/*
 * Writes a Manifest as text and puts the file in place under its final name only once it is
 * complete; it also holds the storage, sorting and lookup behind the manifest's tables.
 * EncodeManifest builds the whole text in memory, line by line, with paths and other free text
 * escaped first so that they cannot add a TAB or line break; WriteManifestFile sends that text
 * through a temporary file. The tables keep path bytes in CManifestBytes and search by halves, so
 * SortByPath must come before Find, and again after a push_back.
 */
#include "transfer/Manifest.h"

#include <charconv>
#include <cstring>
#include <algorithm>
#include <optional>

#include "engine/ReservedNames.h"
#include "engine/platform/CFile.h"
#include "engine/platform/FileReplace.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/SystemError.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendEscaped(std::string& out, const CString& text)
{
    for (const char byte : text.ToFileName()) {
        // Where char is signed, a byte from 0x80 up would be negative and pass for a control byte;
        // as unsigned it goes out unchanged, which keeps UTF-8 text readable.
        const auto value = static_cast<unsigned char>(byte);
        switch (byte) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (value < 0x20 || value == 0x7f) {
                out += "\\x";
                // Two digits in every case, high half first: byte 0x1b gives 1 and b, written
                // \x1b.
                out += kHex[value >> 4];
                out += kHex[value & 15];
            } else {
                out += byte;
            }
        }
    }
}

void AppendHex(std::string& out, const unsigned char* bytes, int count)
{
    for (int k = 0; k < count; ++k) {
        out += kHex[bytes[k] >> 4];
        out += kHex[bytes[k] & 15];
    }
}

// The fields are joined as they are, so free text must be escaped by the caller. An empty field
// still gets its TAB, which keeps the number of fields in a line fixed.
template <typename... Fields>
void AppendLine(std::string& out, const Fields&... fields)
{
    bool first = true;
    ((out += first ? "" : "\t", out += fields, first = false), ...);
    out += '\n';
}

std::string Escaped(const CString& text)
{
    std::string out;
    AppendEscaped(out, text);
    return out;
}

std::string DigestField(bool present, const unsigned char* bytes, int count)
{
    // The dash holds the field's place and cannot be taken for a digest, as it is no hex digit.
    if (!present)
        return "-";
    std::string out;
    AppendHex(out, bytes, count);
    return out;
}

std::string Octal(uint32_t value)
{
    // 32 bits need at most 11 octal digits, so to_chars cannot run out of room. It writes no
    // closing NUL, hence the end pointer, and no leading zero: 0644 becomes 644.
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, value, 8).ptr;
    return std::string(text, end);
}

std::string HexNumber(uint32_t value)
{
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, value, 16).ptr;
    return std::string(text, end);
}

}  // namespace

std::string_view CManifestBytes::Keep(std::string_view bytes)
{
    constexpr size_t kLargestBlock = size_t{16} << 20;
    // A text is never split over two blocks: when it does not fit, the rest of the current block
    // is given up. Earlier blocks do not move when m_blocks grows, only the pointers to them do,
    // so views handed out before stay valid.
    if (bytes.size() > m_nFree) {
        // A text longer than the next block gets a block of exactly its own size.
        const size_t size = std::max(bytes.size(), m_nNextBlock);
        m_blocks.push_back(std::make_unique<char[]>(size));
        m_pNext = m_blocks.back().get();
        m_nFree = size;
        // Sizes double from 4 KiB and reach the 16 MiB limit after 12 doublings.
        m_nNextBlock = std::min(m_nNextBlock * 2, kLargestBlock);
    }
    char* kept = m_pNext;
    std::memcpy(kept, bytes.data(), bytes.size());
    m_pNext += bytes.size();
    m_nFree -= bytes.size();
    return {kept, bytes.size()};
}

// In plain byte order "a b" would fall between "a" and "a/x", because a space (0x20) is below '/'
// (0x2f). Here '/' ranks 0 and the space 33, which gives a, a/x, a b and keeps a folder's contents
// together.
int ComparePaths(std::string_view a, std::string_view b)
{
    // The separator sorts before every byte a name can hold.
    const auto rank = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c) + 1; };
    const size_t common = std::min(a.size(), b.size());
    for (size_t k = 0; k < common; ++k) {
        if (a[k] != b[k])
            return rank(a[k]) < rank(b[k]) ? -1 : 1;
    }
    // When one path begins the other, the shorter comes first: a folder before what it holds.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

template <typename Item>
bool ManifestTable<Item>::SortByPath(CString& duplicate)
{
    // Only the rows change places; the path bytes they point to stay in their blocks.
    std::sort(m_rows.begin(), m_rows.end(),
              [](const Row& a, const Row& b) { return ComparePaths(Rows::Path(a), Rows::Path(b)) < 0; });
    // ComparePaths gives 0 only for equal bytes, so equal paths are neighbours after the sort. On
    // a duplicate the table stays sorted, with both rows still in it.
    const auto twice = std::adjacent_find(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) {
        return Rows::Path(a) == Rows::Path(b);
    });
    if (twice == m_rows.end())
        return true;
    duplicate = CString::FromFileName(Rows::Path(*twice));
    return false;
}

template <typename Item>
size_t ManifestTable<Item>::Find(std::string_view path) const
{
    const auto found = std::lower_bound(m_rows.begin(), m_rows.end(), path, [](const Row& row, std::string_view key) {
        return ComparePaths(Rows::Path(row), key) < 0;
    });
    // lower_bound stops at the first row not before `path`, which may be another path or the end,
    // so both are checked.
    return found != m_rows.end() && Rows::Path(*found) == path ? static_cast<size_t>(found - m_rows.begin()) : npos;
}

// The member templates are defined in this file and the header declares these instances extern, so
// a new item type needs its own line here to link.
template class ManifestTable<ManifestEntry>;
template class ManifestTable<ManifestRecord>;

CString PartPath(const CString& transferPath, uint64_t part)
{
    return transferPath + u'.' + CString::FromUtf8(std::to_string(part));
}

std::vector<CString> HeldPaths(const ManifestEntry& entry)
{
    if (entry.transferPath.IsEmpty() || entry.kind == ManifestKind::Folder)
        return {};
    // 0 and 1 are different cases: 0 is the file at transferPath itself, 1 a single part at
    // transferPath.1.
    if (entry.parts == 0)
        return {entry.transferPath};
    std::vector<CString> paths;
    for (uint64_t part = 1; part <= entry.parts; ++part)
        paths.push_back(PartPath(entry.transferPath, part));
    return paths;
}

std::string EncodeEntryLine(const ManifestEntry& entry)
{
    std::string out;
    // The order of the fields is the format: 13 with the leading N. The kind's enum value is its
    // letter. The link target comes last, so the line of any other entry, where it is empty, ends
    // in a TAB.
    AppendLine(out, std::string("N"), std::string(1, static_cast<char>(entry.kind)), Escaped(entry.path),
               Escaped(entry.transferPath), std::to_string(entry.size), std::to_string(entry.modifiedSeconds),
               std::to_string(entry.modifiedNanoseconds), Octal(entry.permissions),
               DigestField(entry.hasDigest, entry.digest, 16), std::to_string(entry.createdSeconds),
               std::to_string(entry.createdNanoseconds), std::to_string(entry.parts), Escaped(entry.linkTarget));
    return out;
}

std::string EscapedText(const CString& text) { return Escaped(text); }

std::string SnapshotFields(bool hasSnapshotFile, uint64_t size, const unsigned char* digest)
{
    // Two fields in one string, with their own TAB, so the result must not be escaped. `digest` is
    // not read in this case.
    if (!hasSnapshotFile)
        return "-\t-";
    return std::to_string(size) + "\t" + DigestField(true, digest, 16);
}

std::string EncodeManifest(const Manifest& manifest)
{
    std::string out;
    AppendLine(out, MANIFEST_MAGIC, std::to_string(MANIFEST_VERSION));
    AppendLine(out, std::string("complete"), std::string(manifest.complete ? "1" : "0"));
    AppendLine(out, std::string("partial"), std::string(manifest.partial ? "1" : "0"));
    AppendLine(out, std::string("root"), Escaped(manifest.root));
    AppendLine(out, std::string("snapshot"),
               SnapshotFields(manifest.hasSnapshotFile, manifest.snapshotSize, manifest.snapshotDigest));
    for (const ArchivePart& part : manifest.archive)
        AppendLine(out, std::string("A"), Escaped(part.name), std::to_string(part.size),
                   DigestField(true, part.digest, 16));
    // The table unpacks a new item at each step, and it lives for one turn of the loop only; keep
    // no pointer into it.
    for (const ManifestEntry& entry : manifest.entries)
        out += EncodeEntryLine(entry);
    for (const ManifestRecord& record : manifest.records) {
        // A record's digest is 4 bytes, so 8 hex digits, against 32 for the other digests.
        AppendLine(out, std::string("O"), std::string(1, static_cast<char>(record.kind)), Escaped(record.path),
                   std::to_string(record.size), std::to_string(record.modifiedSeconds), HexNumber(record.attributes),
                   DigestField(record.hasDigest, record.digest, RECORD_DIGEST_SIZE));
    }
    for (const ManifestMove& move : manifest.moves) {
        AppendLine(out, std::string("M"), std::string(1, static_cast<char>(move.kind)), Escaped(move.from),
                   Escaped(move.path), std::to_string(move.size), std::to_string(move.modifiedSeconds),
                   std::to_string(move.modifiedNanoseconds), Octal(move.permissions),
                   DigestField(move.hasDigest, move.digest, 16));
    }
    // The third count appears only when there are moves: 5 entries and 2 records end with 5 and 2,
    // one move adds a 1. A reader has to accept both forms.
    if (manifest.moves.empty())
        AppendLine(out, std::string("end"), std::to_string(manifest.entries.size()),
                   std::to_string(manifest.records.size()));
    else
        AppendLine(out, std::string("end"), std::to_string(manifest.entries.size()),
                   std::to_string(manifest.records.size()), std::to_string(manifest.moves.size()));
    return out;
}

bool WriteManifestFile(const CString& file, const Manifest& manifest)
{
    const std::string text = EncodeManifest(manifest);
    // The temporary file is made in the folder of the final one, so that putting it in place does
    // not have to cross file systems.
    const CString temporary = file.Left(file.ReverseFind(PATH_SEPARATOR) + 1) +
                              TemporaryName(file.Mid(file.ReverseFind(PATH_SEPARATOR) + 1));
    CFile out;
    if (!out.Open(temporary, CFile::modeCreate | CFile::modeWrite | CFile::modeNoFollow))
        return false;
    try {
        out.Write(text.data(), text.size());
        // Closing belongs inside the try: an error that shows only then must also keep the
        // unfinished file from replacing the earlier one.
        out.Close();
    } catch (const CFileException& failure) {
        out.Abort();
        RemoveFile(temporary);
        // Set after the clean-up, since RemoveFile may change the last error and the caller is to
        // see why the write failed.
        SetLastError(failure.m_nError);
        return false;
    }
    if (ReplaceFile(temporary, file))
        return true;
    // Saved before RemoveFile for the same reason, then set again.
    const int error = GetLastError();
    RemoveFile(temporary);
    SetLastError(error);
    return false;
}
