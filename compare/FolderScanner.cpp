#include "compare/FolderScanner.h"

#include <algorithm>

#include "engine/Worker.h"
#include "engine/platform/JobThread.h"
#include "engine/platform/SystemError.h"
#include "store/ParallelDigests.h"

CFolderScanner::CFolderScanner(CWorker& worker, CItemTable& table, FolderSummary& summary, int reportKind,
                               unsigned listingHelpers, unsigned digestThreads)
    : m_worker(worker),
      m_table(table),
      m_summary(summary),
      m_nReportKind(reportKind),
      m_nListingHelpers(listingHelpers),
      m_nDigestThreads(digestThreads)
{
}

unsigned CFolderScanner::DefaultListingHelpers()
{
    // The walk's own thread appends; helpers list ahead where there are cores for them.
    return std::min(MAX_LISTING_HELPERS, AvailableProcessors() - 1);
}

int CFolderScanner::Run(bool withDigests)
{
    m_table.SetSize(0);
    m_summary = FolderSummary{};
    m_summary.m_strPath = m_worker.m_strPath;
    m_clock.Renew();
    if (m_nListingHelpers > 0)
        m_prefetcher = std::make_unique<CListingPrefetcher>(m_nListingHelpers, [this] { m_worker.HoldWhilePaused(); });

    bool finished = ListRoot();
    // The table is its own queue: it grows behind i while the walk goes on.
    for (int i = 0; finished && i < m_table.GetSize(); ++i) {
        if (!m_table[i].IsFolder())
            continue;
        m_table[i].m_nFirstChild = m_table.GetSize();
        if (!m_cycles.contains(i))
            finished = ListFolder(m_table[i].GetPath(), i);
    }
    m_prefetcher.reset();
    if (finished && withDigests)
        HashFiles();
    m_worker.Post(WM_WORKER_COUNT, -1, m_nReportKind);
    return Found();
}

void CFolderScanner::NoteFailure(std::u16string_view path, int error, int index, bool listing)
{
    m_summary.m_Failures.push_back({CString(path), error, index, listing});
}

bool CFolderScanner::ListRoot()
{
    CDirectoryListing listing;
    if (!listing.Open(m_summary.m_strPath)) {
        NoteFailure(m_summary.m_strPath, GetLastError(), -1, true);
        return true;
    }
    m_folderIdentities.emplace(-1, listing.GetIdentity());
    while (listing.Next(m_entry)) {
        if (!Append(m_summary.m_strPath, m_entry.name.Str(), -1))
            return false;
    }
    if (listing.GetError() != 0)
        NoteFailure(m_summary.m_strPath, listing.GetError(), -1, true);
    return true;
}

bool CFolderScanner::ListFolder(const CString& path, int index)
{
    if (!m_prefetcher)
        m_listing.List(path, {});
    const CFolderListing& listing = m_prefetcher ? m_prefetcher->Take() : m_listing;
    if (listing.GetError() != 0)
        NoteFailure(path, listing.GetError(), index, true);
    for (size_t k = 0; k < listing.Size(); ++k) {
        listing.Get(k, m_entry);
        if (!Append(path, listing.Name(k), index))
            return false;
    }
    return true;
}

bool CFolderScanner::Append(const CString& folderPath, std::u16string_view name, int parent)
{
    if (m_entry.error != 0) {
        // Exists, but unseen: not in the table.
        NoteFailure(folderPath.Str() + PATH_SEPARATOR + std::u16string(name), m_entry.error, parent, false);
    } else if (m_entry.attrib & FILE_ATTRIBUTE_DIRECTORY) {
        const int index = AddFoundItem(m_table, folderPath.Str(), name, m_entry, parent);
        m_folderIdentities.emplace(index, m_entry.identity);
        if (IsOwnAncestor(index))
            m_cycles.insert(index);  // listed, never walked into
        else if (m_prefetcher)
            m_prefetcher->Enqueue(m_table[index].GetPath());
        ++m_summary.m_nFolders;
    } else {
        AddFoundItem(m_table, folderPath.Str(), name, m_entry, parent);
        m_nTotalSize += m_entry.size;
        ++m_summary.m_nFiles;
    }
    if (m_worker.StopRequested())
        return false;
    if (m_clock.Due(PACE_COUNT_MS))
        m_worker.Post(WM_WORKER_COUNT, Found(), m_nReportKind);
    return true;
}

bool CFolderScanner::IsOwnAncestor(int index) const
{
    const FileIdentity& identity = m_folderIdentities.at(index);
    for (int parent = m_table[index].m_nParent;; parent = m_table[parent].m_nParent) {
        if (m_folderIdentities.at(parent) == identity)
            return true;
        if (parent < 0)
            return false;
    }
}

void CFolderScanner::HashFiles()
{
    m_worker.Post(WM_WORKER_COUNT, Found(), m_nReportKind);
    m_worker.Post(WM_WORKER_PROGRESS, 0, m_nReportKind);
    CParallelDigests digests(
        m_table, m_summary.m_strPath, m_nDigestThreads, HasContentDigest, [this] { return m_worker.StopRequested(); },
        [this](uint64_t hashed) {
            m_nHashed = hashed;
            if (m_clock.Due(PACE_DIGEST_MS))
                PostProgress();
        });
    digests.HashAll();
}

void CFolderScanner::PostProgress()
{
    // A file that grew since the walk listed it must not carry the value past the end.
    const uint64_t done = std::min(m_nHashed, m_nTotalSize);
    if (const auto value = m_progress.Next(static_cast<double>(done), static_cast<double>(m_nTotalSize)))
        m_worker.Post(WM_WORKER_PROGRESS, *value, m_nReportKind);
}

int CWorker::ScanFolder(bool snapshot)
{
    CFolderScanner scanner(*this, snapshot ? m_SnapshotItems : m_SourceItems, snapshot ? m_Snapshot : m_Source,
                           snapshot ? REPORT_SCAN_SNAPSHOT : REPORT_SCAN_SOURCE, CFolderScanner::DefaultListingHelpers(),
                           DigestThreadCount(m_nDigestThreads));
    return scanner.Run(snapshot && m_bChecksums);
}
