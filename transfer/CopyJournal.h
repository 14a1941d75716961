#pragma once
// The copy's journal, JOURNAL_NAME in the transfer's root: a header that
// names the cycle (the source folder, the snapshot's folder and the
// snapshot file's size and MD5), then one manifest N line for each file as
// soon as it stands whole under its final name, and a "synced" line after
// each flush of the medium. A copy that ends complete removes it; one that
// is stopped, fails or is killed leaves it, and the next copy of the same
// cycle keeps the files it names that are still as it says.
//
// A line counts only whole (with its line break) and as this program
// writes it: a copy killed while it wrote one leaves nothing that reads as
// a record. A record followed by a "synced" line names a file whose bytes
// were on the medium when that line was written; a later one is trusted
// only where its MD5, hashed on the medium, proves the bytes.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/platform/AppendFile.h"
#include "engine/platform/CString.h"
#include "transfer/Manifest.h"

inline constexpr std::string_view JOURNAL_MAGIC = "tarvik-journal";
inline constexpr int JOURNAL_VERSION = 1;

struct JournalHeader {
    CString source;  // the source folder
    CString root;    // the snapshot's folder
    bool hasSnapshotFile = false;
    uint64_t snapshotSize = 0;
    unsigned char snapshotDigest[16] = {};
};

struct JournalRecord {
    ManifestEntry entry;  // path below the source's root, transfer path below the transfer's
    bool synced = false;  // a "synced" line follows it
};

// By the entry's path bytes.
using JournalRecords = std::unordered_map<std::string, JournalRecord>;

// The records of the journal in the transfer folder `root`: none when there
// is none, when it is of another cycle or another version, or when it
// cannot be read. A snapshot that is no file (a folder's) names no cycle.
JournalRecords ReadCopyJournal(const CString& root, const JournalHeader& header);

class CCopyJournal {
public:
    // Starts the journal in `root` afresh. False, last error set, when it
    // cannot be written: the copy goes on, and a later one copies it all.
    bool Start(const CString& root, const JournalHeader& header);
    bool IsOpen() const { return m_file.IsOpen(); }
    // A write that fails ends the journal: the records before stay true.
    void Add(const ManifestEntry& entry);
    // Every record so far is on the medium.
    void MarkSynced();
    // The transfer is whole: nothing to resume. False, last error set, when it stays.
    bool Remove();

private:
    void Write(const std::string& text);

    CAppendFile m_file;
    CString m_path;
};
