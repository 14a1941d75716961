#pragma once
// The folder walk behind CWorker::ScanFolder: lists everything below the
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
#include "engine/Pacing.h"
#include "engine/platform/DirectoryListing.h"

class CWorker;

class CFolderScanner {
public:
    static constexpr unsigned MAX_LISTING_HELPERS = 63;

    // `digestThreads` (at least 1) hash the files of the digest phase.
    CFolderScanner(CWorker& worker, CItemTable& table, FolderSummary& summary, int reportKind,
                   unsigned listingHelpers, unsigned digestThreads = 1);
    // Helpers for this machine: one fewer than the processors the process may
    // use, at most MAX_LISTING_HELPERS.
    static unsigned DefaultListingHelpers();

    // Returns the number of entries found. Posts the job's reports, the final one included.
    int Run(bool withDigests);

private:
    // The root's ignore file and the worker's rules, into the summary and the listing's filter.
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

    CWorker& m_worker;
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
    std::atomic<int> m_nExcluded{0};
};
