// Reading a manifest: line by line, each line checked as it comes, then
// the checks that need every line.

#include "transfer/Manifest.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "engine/ReservedNames.h"
#include "engine/platform/CFile.h"
#include "engine/platform/FileEnds.h"
#include "engine/platform/SystemError.h"

namespace {

// One line cut into its fields.
std::vector<std::string_view> Fields(std::string_view line)
{
    // There is at least one field, so callers may read fields[0] even for an empty line. Empty
    // fields are kept: a, tab, tab, b gives a, an empty field and b. The fields are views into the
    // line and must not outlive its bytes.
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

// Takes lowercase digits only, so a digest has one spelling in the file; a capital A gives -1 like
// any other character.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Undoes the escapes of a text field. Nullopt for a raw control byte, an unknown escape, a
// backslash at the end or an escaped NUL; an empty field gives an empty text.
std::optional<CString> Unescaped(std::string_view field)
{
    std::string bytes;
    for (size_t k = 0; k < field.size(); ++k) {
        const char c = field[k];
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return std::nullopt;
        if (c != '\\') {
            bytes += c;
            continue;
        }
        if (++k == field.size())
            return std::nullopt;
        switch (field[k]) {
        case '\\': bytes += '\\'; break;
        case 't': bytes += '\t'; break;
        case 'n': bytes += '\n'; break;
        case 'r': bytes += '\r'; break;
        case 'x': {
            // Both digits are looked up only if the field is long enough. For 1f they give 1 and
            // 15, so the byte is 1 * 16 + 15 = 31. A sum of zero would be a NUL, which is refused.
            const int high = k + 1 < field.size() ? HexValue(field[k + 1]) : -1;
            const int low = k + 2 < field.size() ? HexValue(field[k + 2]) : -1;
            if (high < 0 || low < 0 || high * 16 + low == 0)
                return std::nullopt;
            bytes += static_cast<char>(high * 16 + low);
            k += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return CString::FromFileName(bytes);
}

// The whole field must be one number that fits the type: 12a, an empty field and an overflow are
// all refused. A minus passes only for a signed type. On false, value may already be changed, as
// it is to 12 for 12a.
template <typename Number>
bool ParseNumber(std::string_view field, Number& value, int base = 10)
{
    if (field.empty() || field.front() == '+')
        return false;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, base);
    return error == std::errc() && end == field.data() + field.size();
}

// A lone dash is a valid answer that means no digest, so a caller that needs one must test present
// as well. Otherwise the field needs exactly two digits a byte, 32 for 16 bytes. On failure
// present is left as it was, while some bytes may already be written.
bool ParseDigest(std::string_view field, bool& present, unsigned char* bytes, int count)
{
    if (field == "-") {
        present = false;
        return true;
    }
    if (field.size() != static_cast<size_t>(2 * count))
        return false;
    for (int k = 0; k < count; ++k) {
        const int high = HexValue(field[2 * k]);
        const int low = HexValue(field[2 * k + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[k] = static_cast<unsigned char>(high * 16 + low);
    }
    present = true;
    return true;
}

bool ParseKind(std::string_view field, ManifestKind& kind)
{
    if (field.size() != 1)
        return false;
    switch (field.front()) {
    case 'f': kind = ManifestKind::File; return true;
    case 'l': kind = ManifestKind::Link; return true;
    case 'd': kind = ManifestKind::Folder; return true;
    case 'm': kind = ManifestKind::Mode; return true;
    default: return false;
    }
}

// The check runs on the unescaped path, so dots written as \x2e\x2e are refused like plain ones.
std::optional<CString> ParsePath(std::string_view field)
{
    std::optional<CString> path = Unescaped(field);
    if (path && !IsPathBelowRoot(path->Str()))
        return std::nullopt;
    return path;
}

// Keeps empty names, so that IsPathBelowRoot can refuse them: a//b gives a, an empty name and b.
// There is at least one name, so front() may be used on the result.
std::vector<std::u16string_view> Names(std::u16string_view path)
{
    std::vector<std::u16string_view> names;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find(u'/', start);
        names.push_back(path.substr(start, slash == std::u16string_view::npos ? path.npos : slash - start));
        if (slash == std::u16string_view::npos)
            return names;
        start = slash + 1;
    }
}

// The transfer holds an entry at its own path, or with names on the way
// exchanged for their staging names; never beside the scripts.
bool IsTransferPathOf(std::u16string_view transferPath, std::u16string_view path)
{
    const auto held = Names(transferPath);
    const auto names = Names(path);
    // Both paths must have the same depth, because the names are compared pair by pair. The
    // reserved names matter only at the top of the transfer.
    if (held.size() != names.size() || IsRootReservedName(held.front()))
        return false;
    for (size_t k = 0; k < names.size(); ++k) {
        // For the path a/b, the transfer path may be a/b or have the staging name of a, of b or of
        // both. x/b is refused unless x is that staging name or begins with TRANSFER_NAME_PREFIX.
        if (held[k] != names[k] && held[k] != StagingName(names[k]).Str() &&
            !held[k].starts_with(TRANSFER_NAME_PREFIX))
            return false;
    }
    return true;
}

// A link's text: any bytes but NUL, never empty.
bool ParseLinkTarget(std::string_view field, ManifestKind kind, CString& target)
{
    if (kind != ManifestKind::Link)
        return field.empty();
    std::optional<CString> text = Unescaped(field);
    if (!text || text->IsEmpty())
        return false;
    target = std::move(*text);
    return true;
}

// Empty for an entry the medium does not hold: only a link may be held nowhere.
bool ParseTransferPath(std::string_view field, const ManifestEntry& entry, CString& transferPath)
{
    // A mode change travels in the manifest alone.
    if (field.empty() || entry.kind == ManifestKind::Mode)
        return field.empty() && (entry.kind == ManifestKind::Link || entry.kind == ManifestKind::Mode);
    // The kind and entry.path must already be set, because the transfer path is judged against
    // them.
    auto path = ParsePath(field);
    if (!path || !IsTransferPathOf(path->Str(), entry.path.Str()))
        return false;
    transferPath = std::move(*path);
    return true;
}

bool ParseNanoseconds(std::string_view field, int64_t& value)
{
    constexpr int64_t kNanosecondsPerSecond = 1000000000;
    return ParseNumber(field, value) && value >= 0 && value < kNanosecondsPerSecond;
}

// Kind and path come first, since the transfer path, the part count and the link target are judged
// against them. On false the entry may be half filled, so callers must drop it.
bool ParseEntry(const std::vector<std::string_view>& fields, ManifestEntry& entry)
{
    if (fields.size() != 13 || !ParseKind(fields[1], entry.kind))
        return false;
    auto path = ParsePath(fields[2]);
    if (!path)
        return false;
    entry.path = std::move(*path);
    if (!ParseTransferPath(fields[3], entry, entry.transferPath))
        return false;
    // Permissions are octal: 755 reads as 493, and anything above 07777 is refused. A part count
    // other than zero is for files only.
    return ParseNumber(fields[4], entry.size) && ParseNumber(fields[5], entry.modifiedSeconds) &&
           ParseNanoseconds(fields[6], entry.modifiedNanoseconds) && ParseNumber(fields[7], entry.permissions, 8) &&
           entry.permissions <= 07777 && ParseDigest(fields[8], entry.hasDigest, entry.digest, 16) &&
           ParseNumber(fields[9], entry.createdSeconds) && ParseNanoseconds(fields[10], entry.createdNanoseconds) &&
           ParseNumber(fields[11], entry.parts) && (entry.parts == 0 || entry.kind == ManifestKind::File) &&
           ParseLinkTarget(fields[12], entry.kind, entry.linkTarget);
}

// A part of the archive is a plain name of the archive's pattern in the transfer's root.
bool ParseArchivePart(const std::vector<std::string_view>& fields, ArchivePart& part)
{
    if (fields.size() != 4)
        return false;
    // Checked as a plain name and not with ParsePath: it must start with the archive's name and
    // hold no slash. A dash for the digest parses but leaves present false, so the part is
    // refused.
    const std::optional<CString> name = Unescaped(fields[1]);
    bool present = false;
    if (!name || !name->StartsWith(u"Transfer.tar") || name->Find(u'/') >= 0 || !ParseNumber(fields[2], part.size) ||
        !ParseDigest(fields[3], present, part.digest, 16) || !present)
        return false;
    part.name = *name;
    return true;
}

// Two dashes mean that there is no snapshot file, and a dash in one field alone is refused. Size
// and digest are then left as they were, so hasSnapshotFile must be looked at first.
bool ParseSnapshotLine(const std::vector<std::string_view>& fields, bool& hasSnapshotFile, uint64_t& size,
                       unsigned char* digest)
{
    if (fields.size() != 3 || fields[0] != "snapshot")
        return false;
    hasSnapshotFile = fields[1] != "-";
    if (!hasSnapshotFile)
        return fields[2] == "-";
    bool present = false;
    return ParseNumber(fields[1], size) && ParseDigest(fields[2], present, digest, 16) && present;
}

// Attributes are hexadecimal without a prefix: 10 reads as 16. The digest's length is
// RECORD_DIGEST_SIZE here, while entries and moves use 16.
bool ParseRecord(const std::vector<std::string_view>& fields, ManifestRecord& record)
{
    if (fields.size() != 7 || !ParseKind(fields[1], record.kind))
        return false;
    auto path = ParsePath(fields[2]);
    if (!path)
        return false;
    record.path = std::move(*path);
    return ParseNumber(fields[3], record.size) && ParseNumber(fields[4], record.modifiedSeconds) &&
           ParseNumber(fields[5], record.attributes, 16) &&
           ParseDigest(fields[6], record.hasDigest, record.digest, RECORD_DIGEST_SIZE);
}

// A file moves with its content's digest (the target's file must have it);
// a folder with none.
bool ParseMove(const std::vector<std::string_view>& fields, ManifestMove& move)
{
    if (fields.size() != 9 || !ParseKind(fields[1], move.kind) ||
        (move.kind != ManifestKind::File && move.kind != ManifestKind::Folder))
        return false;
    auto from = ParsePath(fields[2]);
    auto path = ParsePath(fields[3]);
    if (!from || !path || *from == *path)
        return false;
    move.from = std::move(*from);
    move.path = std::move(*path);
    return ParseNumber(fields[4], move.size) && ParseNumber(fields[5], move.modifiedSeconds) &&
           ParseNanoseconds(fields[6], move.modifiedNanoseconds) && ParseNumber(fields[7], move.permissions, 8) &&
           move.permissions <= 07777 && ParseDigest(fields[8], move.hasDigest, move.digest, 16) &&
           move.hasDigest == (move.kind == ManifestKind::File);
}

// True for an entry, record or move line whose path would leave the root:
// the first thing a hostile manifest tries.
bool LeadsOutOfTheRoot(const std::vector<std::string_view>& fields)
{
    // Only picks the message for a line that was already refused. Entries and moves have paths in
    // fields 2 and 3, records in field 2 alone, hence the least number of fields: 4 or 3.
    const bool entry = fields[0] == "N" || fields[0] == "M";
    if ((!entry && fields[0] != "O") || fields.size() < (entry ? 4u : 3u))
        return false;
    for (size_t k = 2; k < (entry ? 4u : 3u); ++k) {
        const std::optional<CString> path = Unescaped(fields[k]);
        // An empty path is passed over, since a link may have no transfer path; one that can't be
        // unescaped gets the general message.
        if (path && !path->IsEmpty() && !IsPathBelowRoot(path->Str()))
            return true;
    }
    return false;
}

CString LineProblem(size_t number, std::string_view what)
{
    return CString::FromUtf8("line " + std::to_string(number) + ": " + std::string(what));
}

std::string_view ParentBytes(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// Reads a manifest line by line into `manifest`, each line checked as it
// comes; the checks that need every line run at the end.
class CManifestParser {
public:
    // The caller's manifest is emptied at once, so nothing from an earlier read can mix in.
    explicit CManifestParser(Manifest& manifest) : m_manifest(manifest) { m_manifest = Manifest(); }

    // False with the problem set when the line is not one this program writes.
    bool Line(std::string_view line)
    {
        ++m_nLine;
        if (m_bEnded)
            return Fail(LineProblem(m_nLine, "text after the end line"));
        const auto fields = Fields(line);
        if (LineFits(fields))
            return true;
        // LineFits may have set a more exact problem, as VersionFits does; it must not be replaced
        // by the general one.
        if (!m_problem.IsEmpty())
            return false;
        return Fail(LeadsOutOfTheRoot(fields) ? LineProblem(m_nLine, "a path that leads out of the folder (refused)")
                                              : LineProblem(m_nLine, "not a manifest line as this program writes them"));
    }

    // A last line without its line break.
    bool CutOff() { return Fail(LineProblem(m_nLine + 1, "cut off")); }

    bool Finish()
    {
        if (!m_bEnded)
            return Fail(CString(u"the end line is missing: the manifest is cut off"));
        CString duplicate;
        if (!m_manifest.entries.SortByPath(duplicate) || !m_manifest.records.SortByPath(duplicate))
            return Fail(u"a path is listed twice: " + duplicate);
        return FoldersOnTheWayListed();
    }

    const CString& Problem() const { return m_problem; }

private:
    bool LineFits(const std::vector<std::string_view>& fields)
    {
        // The first five lines are known by their number, the rest by their first field. A failed
        // check may leave the manifest partly set, which ParseManifest and ReadManifestFile undo
        // by emptying it.
        if (m_nLine == 1)
            return VersionFits(fields);
        if (m_nLine == 2) {
            m_manifest.complete = fields.size() == 2 && fields[0] == "complete" && fields[1] == "1";
            return fields.size() == 2 && fields[0] == "complete" && (fields[1] == "0" || fields[1] == "1");
        }
        if (m_nLine == 3) {
            m_manifest.partial = fields.size() == 2 && fields[0] == "partial" && fields[1] == "1";
            return fields.size() == 2 && fields[0] == "partial" && (fields[1] == "0" || fields[1] == "1");
        }
        if (m_nLine == 4)
            return RootFits(fields);
        if (m_nLine == 5)
            return SnapshotFits(fields);
        // Archive parts must come before the first entry or record; a later one matches no branch
        // below and is refused.
        if (fields[0] == "A" && m_manifest.entries.empty() && m_manifest.records.empty()) {
            ArchivePart part;
            if (!ParseArchivePart(fields, part))
                return false;
            m_manifest.archive.push_back(part);
            return true;
        }
        if (fields[0] == "N")
            return Add(fields, m_manifest.entries, ParseEntry);
        if (fields[0] == "O")
            return Add(fields, m_manifest.records, ParseRecord);
        if (fields[0] == "M") {
            ManifestMove move;
            if (!ParseMove(fields, move))
                return false;
            m_manifest.moves.push_back(std::move(move));
            return true;
        }
        if (fields[0] == "end")
            return EndFits(fields);
        return false;
    }

    template <typename Item>
    static bool Add(const std::vector<std::string_view>& fields, ManifestTable<Item>& table,
                    bool (*parse)(const std::vector<std::string_view>&, Item&))
    {
        Item item;
        if (!parse(fields, item))
            return false;
        table.push_back(item);
        return true;
    }

    bool VersionFits(const std::vector<std::string_view>& fields)
    {
        // A well-formed first line of another version gets its own message, which names both
        // versions; a line that isn't of this form gets the general one.
        int version = 0;
        if (fields.size() != 2 || fields[0] != MANIFEST_MAGIC || !ParseNumber(fields[1], version))
            return false;
        if (version == MANIFEST_VERSION)
            return true;
        return Fail(LineProblem(m_nLine, "a manifest of version " + std::to_string(version) +
                                             ", this program reads version " + std::to_string(MANIFEST_VERSION)));
    }

    bool RootFits(const std::vector<std::string_view>& fields)
    {
        if (fields.size() != 2 || fields[0] != "root")
            return false;
        // The root may be empty, which the copy writes when the snapshot holds the source's
        // folder. It isn't held to IsPathBelowRoot, being a root and not a path below one.
        std::optional<CString> root = Unescaped(fields[1]);
        if (!root)
            return false;
        m_manifest.root = std::move(*root);
        return true;
    }

    bool SnapshotFits(const std::vector<std::string_view>& fields)
    {
        return ParseSnapshotLine(fields, m_manifest.hasSnapshotFile, m_manifest.snapshotSize,
                                 m_manifest.snapshotDigest);
    }

    bool EndFits(const std::vector<std::string_view>& fields)
    {
        m_bEnded = true;
        size_t entries = 0;
        size_t records = 0;
        // Stays zero for an end line of three fields, so move lines without a count are refused
        // too. Three entries, one record and two moves need the fields end, 3, 1, 2; a written
        // zero as the fourth field is refused.
        size_t moves = 0;
        // Without moves the count of moves is left out.
        return (fields.size() == 3 || (fields.size() == 4 && ParseNumber(fields[3], moves) && moves > 0)) &&
               ParseNumber(fields[1], entries) && ParseNumber(fields[2], records) && entries == m_manifest.entries.size() &&
               records == m_manifest.records.size() && moves == m_manifest.moves.size();
    }

    // Each folder on the way of an entry is a folder entry, held in the
    // transfer on the way its entries are.
    bool FoldersOnTheWayListed()
    {
        // Looking at the direct parent is enough: for a/b/c.txt the folder a/b must be an entry,
        // and as an entry it needs a in turn. Entries at the top have no parent to find.
        const ManifestTable<ManifestEntry>& entries = m_manifest.entries;
        for (size_t k = 0; k < entries.size(); ++k) {
            const std::string_view parent = ParentBytes(entries.PathBytes(k));
            if (parent.empty())
                continue;
            const size_t folder = entries.Find(parent);
            // A link the manifest alone carries has no place in the transfer.
            const CString held = entries[k].transferPath;
            // The separator at the end of the prefix matters: a file held at ab/x would otherwise
            // pass as lying in the folder a.
            if (folder == entries.npos || entries[folder].kind != ManifestKind::Folder ||
                (!held.IsEmpty() && !held.StartsWith((entries[folder].transferPath + PATH_SEPARATOR).Str())))
                return Fail(u"a folder on the way is not listed as a folder of the transfer: " +
                            CString::FromFileName(parent));
        }
        return true;
    }

    bool Fail(const CString& problem)
    {
        m_problem = problem;
        return false;
    }

    Manifest& m_manifest;
    CString m_problem;
    size_t m_nLine = 0;
    bool m_bEnded = false;
};

}  // namespace

// Judges one line by itself. Duplicates and missing parent folders show only when a whole manifest
// is parsed.
bool ParseEntryLine(std::string_view line, ManifestEntry& entry)
{
    const auto fields = Fields(line);
    return fields[0] == "N" && ParseEntry(fields, entry);
}

std::optional<CString> UnescapedText(std::string_view text) { return Unescaped(text); }

bool ParseSnapshotText(std::string_view line, bool& hasSnapshotFile, uint64_t& size, unsigned char* digest)
{
    return ParseSnapshotLine(Fields(line), hasSnapshotFile, size, digest);
}

// Reads only both ends of the file, so it stays cheap for a large manifest but doesn't check the
// lines between; the counts are those the end line states. On false the counts may already have
// been changed.
bool ReadManifestSummary(const CString& file, ManifestSummary& summary)
{
    constexpr size_t kHeadBytes = 4096;
    constexpr size_t kTailBytes = 128;  // far more than any end line
    std::string head, tail;
    if (!ReadFileEnds(file, kHeadBytes, kTailBytes, head, tail) || !tail.ends_with('\n'))
        return false;
    const size_t firstEnd = head.find('\n');
    // The test keeps npos + 1, which wraps to 0, from starting the search at the head's beginning
    // again.
    const size_t secondEnd = firstEnd == std::string::npos ? firstEnd : head.find('\n', firstEnd + 1);
    if (secondEnd == std::string::npos)
        return false;
    const auto version = Fields(std::string_view(head).substr(0, firstEnd));
    const auto complete = Fields(std::string_view(head).substr(firstEnd + 1, secondEnd - firstEnd - 1));
    tail.pop_back();
    const size_t lastStart = tail.rfind('\n');
    if (lastStart == std::string::npos && tail.size() == kTailBytes - 1)
        return false;  // no line break before the end line: not one
    const auto end = Fields(std::string_view(tail).substr(lastStart == std::string::npos ? 0 : lastStart + 1));
    int number = 0;
    if (version.size() != 2 || version[0] != MANIFEST_MAGIC || !ParseNumber(version[1], number) ||
        number != MANIFEST_VERSION || complete.size() != 2 || complete[0] != "complete" ||
        (complete[1] != "0" && complete[1] != "1") || end.size() != 3 || end[0] != "end" ||
        !ParseNumber(end[1], summary.entries) || !ParseNumber(end[2], summary.records))
        return false;
    summary.complete = complete[1] == "1";
    return true;
}

std::vector<std::string_view> SplitManifestLine(std::string_view line) { return Fields(line); }

bool IsPathBelowRoot(std::u16string_view path)
{
    if (path.empty() || path.find(u'\0') != path.npos)
        return false;
    for (const std::u16string_view name : Names(path)) {
        // A slash at the start, at the end or doubled gives an empty name, so absolute paths are
        // refused here too: /a splits into an empty name and a.
        if (name.empty() || name == u"." || name == u"..")
            return false;
    }
    return true;
}

bool ParseManifest(std::string_view text, Manifest& manifest, CString& problem)
{
    CManifestParser parser(manifest);
    size_t start = 0;
    bool good = true;
    while (good && start < text.size()) {
        const size_t newline = text.find('\n', start);
        if (newline == std::string_view::npos) {
            good = parser.CutOff();
            break;
        }
        good = parser.Line(text.substr(start, newline - start));
        start = newline + 1;
    }
    // Finish runs only if no line was refused; on any failure the caller gets an empty manifest
    // together with the problem.
    if (good && parser.Finish())
        return true;
    problem = parser.Problem();
    manifest = Manifest();
    return false;
}
bool ReadManifestFile(const CString& file, Manifest& manifest, CString& problem)
{
    CFile in;
    if (!in.Open(file, CFile::modeRead | CFile::modeNoFollow)) {
        problem = FormatSystemError();
        return false;
    }
    constexpr size_t kBlock = size_t{1} << 20;
    // Far beyond the line of the deepest path a file system holds.
    constexpr size_t kLongestLine = size_t{64} << 20;
    const auto block = std::make_unique<char[]>(kBlock);
    CManifestParser parser(manifest);
    std::string pending;  // the start of a line that the last block cut
    uint64_t length = 0;
    bool good = true;
    try {
        while (good) {
            const size_t got = in.Read(block.get(), kBlock);
            if (got == 0)
                break;
            // Counted as the data comes in, so the limit also holds for a file that grows while it
            // is read. A file of exactly MANIFEST_MAX_BYTES passes.
            if ((length += got) > MANIFEST_MAX_BYTES) {
                problem = u"larger than any manifest this program writes";
                manifest = Manifest();
                return false;
            }
            std::string_view text(block.get(), got);
            for (size_t newline = text.find('\n'); good && newline != text.npos; newline = text.find('\n')) {
                // A line that lies within one block is parsed in place. If one block ends with N,
                // tab, a and the next starts with b and a break, pending joins them to one line
                // before it is parsed.
                if (pending.empty()) {
                    good = parser.Line(text.substr(0, newline));
                } else {
                    pending.append(text.substr(0, newline));
                    good = parser.Line(pending);
                    pending.clear();
                }
                text.remove_prefix(newline + 1);
            }
            // Bounds the memory a line without a break can take: at most 64 MiB are kept, and
            // anything longer is reported as cut off.
            if (pending.size() + text.size() > kLongestLine) {
                good = parser.CutOff();
                break;
            }
            // What is left in text is a view into the buffer that the next Read overwrites, so the
            // start of the unfinished line must be copied.
            pending.append(text);
        }
    } catch (const CFileException& failure) {
        problem = FormatSystemError(failure.m_nError);
        manifest = Manifest();
        return false;
    }
    if (good && !pending.empty())
        good = parser.CutOff();
    if (good && parser.Finish())
        return true;
    problem = parser.Problem();
    manifest = Manifest();
    return false;
}
