#pragma once
// The folder walk behind CWorker::ScanFolder: lists everything below the
// root into an item table, breadth-first, with the table itself as the
// queue, then (for a snapshot with digests) hashes every file.
//
// A folder that cannot be listed, or that is the same folder as one of its
// ancestors (a link cycle), stays in the table without entries.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/Attributes.h"
#include "engine/Pacing.h"
#include "engine/platform/DirectoryListing.h"

class CWorker;

class CFolderScanner {
public:
    CFolderScanner(CWorker& worker, CItemTable& table, FolderSummary& summary, int reportKind);

    // Returns the number of entries found. Posts the job's reports, the final one included.
    int Run(bool withDigests);

private:
    // False when a stop was asked.
    bool ListFolder(const CString& path, int index);
    // True when folder `index` is the same folder as one of its ancestors or the root.
    bool IsOwnAncestor(int index) const;
    void HashFiles();
    // False when a stop was asked; a read error stores no digest.
    bool HashFile(CAttributes& item, unsigned char* buffer);
    int Found() const { return m_summary.m_nFolders + m_summary.m_nFiles; }

    CWorker& m_worker;
    CItemTable& m_table;
    FolderSummary& m_summary;
    const int m_nReportKind;
    CReportClock m_clock;
    uint64_t m_nTotalSize = 0;
    uint64_t m_nHashed = 0;
    CProgressValue m_progress;
    // Every folder found, and the root (-1), by index: what a link cycle is told by.
    std::unordered_map<int, FileIdentity> m_folderIdentities;
    CFindData m_entry;
    std::u16string m_entryPath;
};
