#pragma once
// The manifest of a transfer folder: what the copy put there and what the
// target held, according to its snapshot, where the transfer changes or
// removes something. The guarded apply on the target reads it to check the
// transfer before it changes anything and to tell a target entry that is as
// the snapshot saw it from one that changed since.
//
// A UTF-8 text of TAB-separated lines:
//   tarvik-manifest  8
//   complete         1 | 0
//   partial          1 | 0   (1: one part of a larger change; later transfers bring the rest)
//   root             the snapshot's folder (its text escaped as a path's)
//   snapshot         size  md5 | -  -   (of the .fsi file; - - for a folder's snapshot)
//   A  part-name  size  md5
//   N  kind  path  transfer-path  size  seconds  nanoseconds  mode  md5 | -
//      created-seconds  created-nanoseconds  parts  link-target
//   O  kind  path  size  seconds  attributes  digest | -
//   M  kind  old-path  path  size  seconds  nanoseconds  mode  md5 | -
//   end  N-count  O-count  [M-count, when there are moves]
// (an N line is one line). Every value of an N line is the source's, of
// the version carried: the medium holds only the bytes, with names, modes
// and times as far as it can. kind is f (file), l (link), d (a folder:
// a new one, empty or not, one that replaces an entry of another kind, or
// one on the way of an entry) or m (a file whose mode alone changed: its
// size and times are the source's, its content stays on the target). Every folder on the way of an entry is
// itself an entry, so that the apply knows each folder's mode.
// transfer-path is where the medium holds the entry: its own path, or with
// names exchanged for staging or transfer names; empty for a link the
// medium cannot hold (the manifest alone carries it) and for a mode change. parts is 0 for a
// file held whole, else the number of parts it travels in, at
// transfer-path + ".1", ".2", ...; link-target is the link's text, empty
// for any other kind. Paths are below the root with '/' between names, their
// bytes as the file system has them with backslash, control bytes and DEL
// written as \\ \t \n \r \xHH, so that any name has one spelling and no
// name can break a line. mode is octal, attributes hex, the digests hex
// (16 bytes for a transfer entry, the snapshot's 4 stored bytes for a
// record). An M line is a move: the target's entry at old-path, as the
// snapshot saw it, goes to path and the medium holds nothing of it. kind f
// is a file (size and times are the source's, md5 its content: the target's
// file must have it); kind d a folder that moved whole, followed by an M
// line for each entry below it, folders before what they hold. No O line
// names what a move takes away. The end line, last, tells a whole manifest from a cut one.
// A lines, when there are any, name the one-file archive that holds every
// transfer path (as a member of that name) instead of the medium: its
// parts in order (one when it is whole), each a name in the transfer's
// root with its size and MD5.
//
// In memory the tables are compact (fixed rows, the paths' bytes in large
// blocks) and the file is read line by line, so that a manifest costs
// about its own size, whatever its length.

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/platform/CString.h"

inline constexpr std::string_view MANIFEST_MAGIC = "tarvik-manifest";
inline constexpr int MANIFEST_VERSION = 8;
// A manifest larger than this is taken for damaged rather than read into memory.
inline constexpr uint64_t MANIFEST_MAX_BYTES = uint64_t{1} << 31;
inline constexpr int RECORD_DIGEST_SIZE = 4;

// Mode: a file that the target holds as the snapshot saw it, whose mode
// alone changed; it travels without content (no transfer-path).
enum class ManifestKind : char { File = 'f', Link = 'l', Folder = 'd', Mode = 'm' };

// An entry that the transfer brings.
struct ManifestEntry {
    ManifestKind kind = ManifestKind::File;
    CString path;          // its final path below the root
    CString transferPath;  // where the medium holds it; empty: nowhere (a link the manifest carries)
    uint64_t size = 0;     // a link: the length of its target text
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    uint32_t permissions = 0;
    bool hasDigest = false;
    unsigned char digest[16] = {};
    int64_t createdSeconds = 0;  // 0 with 0: not known
    int64_t createdNanoseconds = 0;
    uint32_t parts = 0;    // 0: held whole at transferPath
    CString linkTarget;    // a link's text
};

// Where part `part` (1-based) of a file held at `transferPath` lies.
CString PartPath(const CString& transferPath, uint64_t part);
// What the medium holds of the entry, in order: its one file or link, the
// parts of a file in parts, or nothing (a folder, a link the manifest
// alone carries).
std::vector<CString> HeldPaths(const ManifestEntry& entry);

// The snapshot's record of a target entry that the transfer replaces or removes.
struct ManifestRecord {
    ManifestKind kind = ManifestKind::File;
    CString path;
    uint32_t size = 0;  // the low 32 bits, as the snapshot keeps them
    int64_t modifiedSeconds = 0;
    uint32_t attributes = 0;
    bool hasDigest = false;
    unsigned char digest[RECORD_DIGEST_SIZE] = {};
};

// A move on the target: a file, or a folder (kind Folder, then a move for
// each entry below it).
struct ManifestMove {
    ManifestKind kind = ManifestKind::File;
    CString from;  // the old path
    CString path;  // the new one
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    uint32_t permissions = 0;
    bool hasDigest = false;
    unsigned char digest[16] = {};
};

// Bytes that stay where they were put, in blocks of growing size.
class CManifestBytes {
public:
    CManifestBytes() = default;
    // What was kept moves along; the moved-from store starts afresh.
    CManifestBytes(CManifestBytes&& other) noexcept { *this = std::move(other); }
    CManifestBytes& operator=(CManifestBytes&& other) noexcept
    {
        m_blocks = std::move(other.m_blocks);
        m_nFree = std::exchange(other.m_nFree, 0);
        m_pNext = std::exchange(other.m_pNext, nullptr);
        m_nNextBlock = std::exchange(other.m_nNextBlock, kFirstBlock);
        other.m_blocks.clear();
        return *this;
    }

    std::string_view Keep(std::string_view bytes);

private:
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_nFree = 0;
    char* m_pNext = nullptr;
    static constexpr size_t kFirstBlock = size_t{4} << 10;
    size_t m_nNextBlock = kFirstBlock;
};

// How an item of a table is kept: its fields in a fixed row, its paths'
// bytes once in the table's blocks. A new kind of line gets its item
// struct, a ManifestRowOf and a table in Manifest.
template <typename Item>
struct ManifestRowOf;

template <>
struct ManifestRowOf<ManifestEntry> {
    // A transfer path that is the path itself is not kept twice.
    static constexpr uint32_t kSamePath = static_cast<uint32_t>(-1);

    struct Row {
        const char* path;  // the path's bytes, then the transfer path's (unless the same), then the link's text
        uint32_t pathLength;
        uint32_t transferLength;
        uint32_t linkLength;
        uint32_t parts;
        uint64_t size;
        int64_t seconds;
        int64_t createdSeconds;
        uint32_t nanoseconds;
        uint32_t createdNanoseconds;
        uint16_t permissions;
        ManifestKind kind;
        bool hasDigest;
        unsigned char digest[16];
    };

    static Row Pack(const ManifestEntry& entry, CManifestBytes& bytes)
    {
        const std::string path = entry.path.ToFileName();
        const std::string link = entry.linkTarget.ToFileName();
        const bool same = entry.transferPath == entry.path;
        const std::string transfer = same ? std::string() : entry.transferPath.ToFileName();
        const std::string_view kept = bytes.Keep(path + transfer + link);
        Row row{kept.data(),
                static_cast<uint32_t>(path.size()),
                same ? kSamePath : static_cast<uint32_t>(transfer.size()),
                static_cast<uint32_t>(link.size()),
                entry.parts,
                entry.size,
                entry.modifiedSeconds,
                entry.createdSeconds,
                static_cast<uint32_t>(entry.modifiedNanoseconds),
                static_cast<uint32_t>(entry.createdNanoseconds),
                static_cast<uint16_t>(entry.permissions),
                entry.kind,
                entry.hasDigest,
                {}};
        std::memcpy(row.digest, entry.digest, sizeof row.digest);
        return row;
    }

    static ManifestEntry Unpack(const Row& row)
    {
        ManifestEntry entry;
        entry.kind = row.kind;
        entry.path = CString::FromFileName(Path(row));
        const uint32_t transferLength = row.transferLength == kSamePath ? 0 : row.transferLength;
        entry.transferPath = row.transferLength == kSamePath
                                 ? entry.path
                                 : CString::FromFileName({row.path + row.pathLength, transferLength});
        entry.linkTarget = CString::FromFileName({row.path + row.pathLength + transferLength, row.linkLength});
        entry.parts = row.parts;
        entry.createdSeconds = row.createdSeconds;
        entry.createdNanoseconds = row.createdNanoseconds;
        entry.size = row.size;
        entry.modifiedSeconds = row.seconds;
        entry.modifiedNanoseconds = row.nanoseconds;
        entry.permissions = row.permissions;
        entry.hasDigest = row.hasDigest;
        std::memcpy(entry.digest, row.digest, sizeof row.digest);
        return entry;
    }

    static std::string_view Path(const Row& row) { return {row.path, row.pathLength}; }
};

template <>
struct ManifestRowOf<ManifestRecord> {
    struct Row {
        const char* path;
        uint32_t pathLength;
        uint32_t size;
        int64_t seconds;
        uint32_t attributes;
        ManifestKind kind;
        bool hasDigest;
        unsigned char digest[RECORD_DIGEST_SIZE];
    };

    static Row Pack(const ManifestRecord& record, CManifestBytes& bytes)
    {
        const std::string_view kept = bytes.Keep(record.path.ToFileName());
        Row row{kept.data(),     static_cast<uint32_t>(kept.size()), record.size, record.modifiedSeconds,
                record.attributes, record.kind, record.hasDigest, {}};
        std::memcpy(row.digest, record.digest, sizeof row.digest);
        return row;
    }

    static ManifestRecord Unpack(const Row& row)
    {
        ManifestRecord record;
        record.kind = row.kind;
        record.path = CString::FromFileName(Path(row));
        record.size = row.size;
        record.modifiedSeconds = row.seconds;
        record.attributes = row.attributes;
        record.hasDigest = row.hasDigest;
        std::memcpy(record.digest, row.digest, sizeof row.digest);
        return record;
    }

    static std::string_view Path(const Row& row) { return {row.path, row.pathLength}; }
};


// A table of entries or records. Items go in and come out whole (by value);
// in between only their rows and path bytes are kept.
template <typename Item>
class ManifestTable {
    using Rows = ManifestRowOf<Item>;
    using Row = typename Rows::Row;

public:
    ManifestTable() = default;
    ManifestTable(ManifestTable&&) noexcept = default;
    ManifestTable& operator=(ManifestTable&&) noexcept = default;

    class const_iterator {
    public:
        const_iterator(const ManifestTable* table, size_t index) : m_table(table), m_index(index) {}
        Item operator*() const { return (*m_table)[m_index]; }
        const_iterator& operator++() { ++m_index; return *this; }
        bool operator==(const const_iterator&) const = default;

    private:
        const ManifestTable* m_table;
        size_t m_index;
    };

    void push_back(const Item& item) { m_rows.push_back(Rows::Pack(item, m_bytes)); }
    size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    Item operator[](size_t index) const { return Rows::Unpack(m_rows[index]); }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_rows.size()}; }
    // The path as the file system spells it, without making the item.
    std::string_view PathBytes(size_t index) const { return Rows::Path(m_rows[index]); }

    // Into path order (ComparePaths); false with `duplicate` set when a path is there twice.
    bool SortByPath(CString& duplicate);
    // The index of the item at `path` (bytes) in a sorted table, or npos.
    size_t Find(std::string_view path) const;

    static constexpr size_t npos = static_cast<size_t>(-1);

private:
    std::deque<Row> m_rows;
    CManifestBytes m_bytes;
};

// One file of a one-file transfer's archive, as it lies in the transfer's root.
struct ArchivePart {
    CString name;
    uint64_t size = 0;
    unsigned char digest[16] = {};
};

struct Manifest {
    bool complete = false;
    bool partial = false;
    std::vector<ArchivePart> archive;  // empty: the medium holds the entries themselves
    // The target the transfer was made for: the snapshot's folder, and the
    // size and MD5 of the snapshot file it was compared with.
    CString root;
    bool hasSnapshotFile = false;
    uint64_t snapshotSize = 0;
    unsigned char snapshotDigest[16] = {};
    ManifestTable<ManifestEntry> entries;
    ManifestTable<ManifestRecord> records;
    std::vector<ManifestMove> moves;  // in the order written: each folder before what it holds
};

extern template class ManifestTable<ManifestEntry>;
extern template class ManifestTable<ManifestRecord>;

// Paths compared name by name: a folder comes right before everything in
// it, and everything in it before the next name beside it.
int ComparePaths(std::string_view a, std::string_view b);

std::string EncodeManifest(const Manifest& manifest);
// False with `problem` naming the first fault (its line) when the text is
// not a manifest as EncodeManifest writes it; `manifest` then holds nothing
// that may be used. The tables come out in path order.
bool ParseManifest(std::string_view text, Manifest& manifest, CString& problem);

// True for a path that stays below a root: names joined by single '/', none
// of them empty, "." or "..", no NUL.
bool IsPathBelowRoot(std::u16string_view path);

// One N line with its line break, as the manifest holds it, and back
// (the line without its break); the copy's journal is made of such lines.
std::string EncodeEntryLine(const ManifestEntry& entry);
bool ParseEntryLine(std::string_view line, ManifestEntry& entry);
// A text (a root folder) escaped as the manifest escapes paths, and back.
std::string EscapedText(const CString& text);
std::optional<CString> UnescapedText(std::string_view text);
// The fields after "snapshot" of the snapshot line: size TAB md5, or - TAB -; and back (the whole line).
std::string SnapshotFields(bool hasSnapshotFile, uint64_t size, const unsigned char* digest);
bool ParseSnapshotText(std::string_view line, bool& hasSnapshotFile, uint64_t& size, unsigned char* digest);

// What the first lines and the end line of a manifest file say, read
// without the lines between (a manifest can be large, and a copy asks
// before it starts): false when they are not as this program writes them.
struct ManifestSummary {
    bool complete = false;
    size_t entries = 0;
    size_t records = 0;
};
bool ReadManifestSummary(const CString& file, ManifestSummary& summary);
// A line cut at its TABs, for the files that share the manifest's line format.
std::vector<std::string_view> SplitManifestLine(std::string_view line);

// Written under a temporary name and put in place whole. False, last error set.
bool WriteManifestFile(const CString& file, const Manifest& manifest);
// Read block by block, never whole. False with `problem` set (the system's
// reason, or the fault) when the file cannot be read or is damaged.
bool ReadManifestFile(const CString& file, Manifest& manifest, CString& problem);

