#pragma once
// The folder walk behind CWorker::ScanFolder: lists everything below the
// root into an item table, breadth-first, with the table itself as the
// queue, then (for a snapshot with digests) hashes every file.
//
// Symbolic links are entries of their own and are never walked through. A
// folder that cannot be listed stays in the table without entries (or with
// those listed before the failure), and an entry that cannot be described
// is left out; both are recorded in the summary's failures, so that nothing
// the walk could not see is ever taken for vanished. A folder that is the
// same folder as one of its ancestors (a bind mount) is listed but never
// walked into. Helper threads may list folders ahead of the walk
// (compare/ListingPrefetcher.h); the table comes out the same either way.

#include <cstdint>
#include <string>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "compare/ListingPrefetcher.h"

#include "engine/Attributes.h"
#include "engine/Pacing.h"
#include "engine/platform/DirectoryListing.h"

class CWorker;

class CFolderScanner {
public:
    // The walk's own thread appends every entry: about eight helpers keep
    // ahead of it, and more only crowd the hand-over (slower on 15 cores).
    static constexpr unsigned MAX_LISTING_HELPERS = 8;

    // `digestThreads` (at least 1) hash the files of the digest phase.
    CFolderScanner(CWorker& worker, CItemTable& table, FolderSummary& summary, int reportKind,
                   unsigned listingHelpers, unsigned digestThreads = 1);
    // Helpers for this machine: one fewer than its cores, at most MAX_LISTING_HELPERS.
    static unsigned DefaultListingHelpers();

    // Returns the number of entries found. Posts the job's reports, the final one included.
    int Run(bool withDigests);

private:
    // Each false when a stop was asked.
    bool ListRoot();
    bool ListFolder(const CString& path, int index);
    // Appends m_entry, named `name`, found in the folder at `folderPath`.
    bool Append(const CString& folderPath, std::u16string_view name, int parent);
    void NoteFailure(std::u16string_view path, int error, int index, bool listing);
    // True when folder `index` is the same folder as one of its ancestors or the root.
    bool IsOwnAncestor(int index) const;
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
    // Every folder found, and the root (-1), by index: what a link cycle is told by.
    std::unordered_map<int, FileIdentity> m_folderIdentities;
    std::unordered_set<int> m_cycles;  // folders that are one of their own ancestors
    const unsigned m_nListingHelpers;
    const unsigned m_nDigestThreads;
    std::unique_ptr<CListingPrefetcher> m_prefetcher;
    CFolderListing m_listing;
    CFindData m_entry;
};
