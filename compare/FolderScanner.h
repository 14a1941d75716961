#pragma once
// The folder walk: lists everything below the
// root into an item table, breadth-first, with the table itself as the
// queue, then (for a snapshot with digests) hashes every file.
//
// Symbolic links are entries of their own and are never walked through. A
// folder that cannot be listed stays in the table without entries (or with
// those listed before the failure), and an entry that cannot be described
// is left out; both are recorded in the summary's failures, so that nothing
// the walk could not see is ever taken for vanished. A folder that is no
// longer the one listed under its name when the walk comes to it (swapped
// for a link or another folder) is such a failure. A folder that is the
// same folder as one of its ancestors (a bind mount) is listed but never
// walked into. The folders are listed on several threads in any order
// (compare/ParallelListing.h) and the table is put together afterwards: it
// comes out the same whatever the number of threads.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compare/ParallelListing.h"

#include "engine/Attributes.h"
#include "engine/Job.h"
#include "engine/Pacing.h"
#include "engine/platform/DirectoryListing.h"

class CFolderScanner {
public:
    static constexpr unsigned MAX_LISTING_HELPERS = 63;

    // `digestThreads` (at least 1) hash the files of the digest phase.
    CFolderScanner(CJobControl& control, const CString& root, CItemTable& table, FolderSummary& summary, int reportKind,
                   unsigned listingHelpers, unsigned digestThreads = 1);
    // Helpers for this machine: one fewer than the processors the process may
    // use, at most MAX_LISTING_HELPERS.
    static unsigned DefaultListingHelpers();

    // Rules the walk leaves entries out by, after those of the root's ignore
    // file; `rules` must remain live while the walk runs.
    void UseRules(const CExclusions& rules) { m_pRules = &rules; }

    // Returns the number of entries found. Posts the job's reports, the final one included.
    int Run(bool withDigests);

private:
    // The root's ignore file and the caller's rules, into the summary and the listing's filter.
    void TakeExclusions();
    bool Accepts(std::u16string_view folder, std::u16string_view name, bool isFolder);
    void ForgetModes();
    // Puts the table together from the listed tree, breadth-first; false when it came to a folder the listing did not finish (a
    // stop), whose entries listed so far are the last it takes.
    bool Assemble(CListedFolder& root);
    // Appends the entries of `folder` (row `index`) and queues its folders with their rows.
    void AppendEntries(CListedFolder& folder, int index, std::vector<std::pair<CListedFolder*, int>>& folders);
    void NoteFailure(std::u16string_view path, int error, int index, bool listing);
    void PostCount(int listed);
    void HashFiles();
    void PostProgress();
    int Found() const { return m_summary.m_nFolders + m_summary.m_nFiles; }

    CJobControl& m_control;
    const CString m_strRoot;
    CItemTable& m_table;
    FolderSummary& m_summary;
    const int m_nReportKind;
    CReportClock m_clock;
    uint64_t m_nTotalSize = 0;
    uint64_t m_nHashed = 0;
    CProgressValue m_progress;
    const unsigned m_nDigestThreads;
    CParallelListing m_lister;
    CFindData m_entry;
    const CExclusions* m_pRules = nullptr;
    std::atomic<int> m_nExcluded{0};
};

// OP_SCAN_SNAPSHOT (`snapshot` true) and OP_SCAN_SOURCE (false): the walk
// of the folder at the job's path into the snapshot or the source table.
// Reads: the path, m_bChecksums (digests for a snapshot), m_Exclusions and
//   m_nDigestThreads; the root's ignore file.
// Writes: m_SnapshotItems with m_Snapshot, or m_SourceItems with m_Source
//   (emptied first; the summary's failures name what the walk could not see,
//   its exclusions what it left out); empties m_Kept.
// Reports: paced WM_WORKER_COUNT (entries listed) with REPORT_SCAN_SNAPSHOT
//   or REPORT_SCAN_SOURCE; in the digest phase WM_WORKER_COUNT (all
//   entries), then paced WM_WORKER_PROGRESS (thousandths of the bytes).
// Control: holds while paused; a stop ends the listing or the hashing, and
//   the table keeps what was listed.
class CFolderScan {
public:
    CFolderScan(const JobContext& job, bool snapshot) : m_job(job), m_bSnapshot(snapshot) {}
    // The number of entries found.
    int Run();

private:
    const JobContext m_job;
    const bool m_bSnapshot;
};
