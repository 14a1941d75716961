#include "compare/FolderScanner.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "engine/platform/FreeSpace.h"
#include "engine/platform/JobThread.h"
#include "store/ParallelDigests.h"

CFolderScanner::CFolderScanner(CJobControl& control, const CString& root, CItemTable& table, FolderSummary& summary,
                               int reportKind, unsigned listingHelpers, unsigned digestThreads)
    : m_control(control),
      m_strRoot(root),
      m_table(table),
      m_summary(summary),
      m_nReportKind(reportKind),
      m_nDigestThreads(digestThreads),
      m_lister(
          listingHelpers, [this] { return m_control.StopRequested(); }, [this](int listed) { PostCount(listed); })
{
}

unsigned CFolderScanner::DefaultListingHelpers()
{
    return std::min(MAX_LISTING_HELPERS, AvailableProcessors() - 1);
}

int CFolderScanner::Run(bool withDigests)
{
    m_table.SetSize(0);
    m_summary = FolderSummary{};
    m_summary.m_strPath = m_strRoot;
    m_clock.Renew();
    if (VolumeType type; GetVolumeType(m_summary.m_strPath, type))
        m_summary.m_strFileSystem = type.format;
    TakeExclusions();
    CListedFolder root;
    root.path = m_summary.m_strPath.Str();
    const bool listed = m_lister.ListTree(root);
    m_summary.m_nExcluded = m_nExcluded.load();
    const bool finished = Assemble(root) && listed;
    if (!KeepsModes(m_summary.m_strFileSystem))
        ForgetModes();
    if (finished && withDigests)
        HashFiles();
    m_control.Post(WM_WORKER_COUNT, -1, m_nReportKind);
    return Found();
}

void CFolderScanner::TakeExclusions()
{
    auto rules = std::make_shared<CExclusions>();
    const CString ignoreFile(m_summary.m_strPath.Str() + PATH_SEPARATOR + std::u16string(IGNORE_FILE_NAME));
    if (const int error = ReadExclusionFile(ignoreFile, *rules); error == 0)
        m_summary.m_strIgnoreFile = ignoreFile;
    else if (error != ENOENT)
        NoteFailure(ignoreFile.Str(), error, -1, false);  // its rules unknown: nothing may be taken for vanished
    if (m_pRules)
        rules->Append(*m_pRules);
    if (rules->IsEmpty())
        return;
    m_summary.m_pExclusions = rules;
    m_lister.SetFilter([this](std::u16string_view folder, std::u16string_view name, bool isFolder) {
        return Accepts(folder, name, isFolder);
    });
}

bool CFolderScanner::Accepts(std::u16string_view folder, std::u16string_view name, bool isFolder)
{
    const std::u16string_view root = m_summary.m_strPath.Str();
    std::u16string path(folder.size() > root.size() ? folder.substr(root.size() + 1) : std::u16string_view());
    if (!path.empty())
        path += PATH_SEPARATOR;
    path += name;
    if (!m_summary.m_pExclusions->Excludes(path, isFolder))
        return true;
    m_nExcluded.fetch_add(1, std::memory_order_relaxed);
    return false;
}

void CFolderScanner::ForgetModes()
{
    // The driver's bits say nothing about the entries: a comparison would list each as a mode change.
    for (CAttributes& item : m_table)
        item.m_nMode = 0;
}

void CFolderScanner::PostCount(int listed)
{
    if (m_clock.Due(PACE_COUNT_MS))
        m_control.Post(WM_WORKER_COUNT, listed, m_nReportKind);
}

void CFolderScanner::NoteFailure(std::u16string_view path, int error, int index, bool listing)
{
    m_summary.m_Failures.push_back({CString(path), error, index, listing});
}

bool CFolderScanner::Assemble(CListedFolder& root)
{
    m_table.Reserve(m_lister.Listed());
    // The folders in table order, with their rows: the table is its own queue.
    std::vector<std::pair<CListedFolder*, int>> folders{{&root, -1}};
    bool complete = true;
    for (size_t next = 0; complete && next < folders.size(); ++next) {
        auto [folder, index] = folders[next];
        if (index >= 0)
            m_table[index].m_nFirstChild = m_table.GetSize();
        if (folder->ownAncestor)
            continue;
        if (folder->listing.GetError() != 0)
            NoteFailure(folder->path, folder->listing.GetError(), index, true);
        AppendEntries(*folder, index, folders);
        // What a stopped listing found is kept; nothing after it is.
        complete = folder->listed && !m_control.StopRequested();
    }
    return complete;
}

void CFolderScanner::AppendEntries(CListedFolder& folder, int index, std::vector<std::pair<CListedFolder*, int>>& folders)
{
    const CFolderListing& listing = folder.listing;
    const std::u16string_view path = folder.path;
    auto child = folder.children.begin();
    for (size_t k = 0; k < listing.Size(); ++k) {
        listing.Get(k, m_entry);
        const std::u16string_view name = listing.Name(k);
        if (m_entry.error != 0) {
            // Exists, but unseen: not in the table.
            NoteFailure(std::u16string(path) + PATH_SEPARATOR + std::u16string(name), m_entry.error, index, false);
            continue;
        }
        const int row = AddFoundItem(m_table, path, name, m_entry, index);
        if (m_entry.attrib & FILE_ATTRIBUTE_DIRECTORY) {
            ++m_summary.m_nFolders;
            if (child != folder.children.end())  // none when the listing was stopped
                folders.emplace_back(&*child++, row);
        } else {
            m_nTotalSize += m_entry.size;
            ++m_summary.m_nFiles;
        }
    }
}

void CFolderScanner::HashFiles()
{
    m_control.Post(WM_WORKER_COUNT, Found(), m_nReportKind);
    m_control.Post(WM_WORKER_PROGRESS, 0, m_nReportKind);
    CParallelDigests digests(
        m_table, m_summary.m_strPath, m_nDigestThreads, HasContentDigest, [this] { return m_control.StopRequested(); },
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
        m_control.Post(WM_WORKER_PROGRESS, *value, m_nReportKind);
}

int CFolderScan::Run()
{
    WorkerState& state = m_job.state;
    state.m_Kept = {};  // they name entries of the table this walk replaces
    CFolderScanner scanner(m_job.control, m_job.path, m_bSnapshot ? state.m_SnapshotItems : state.m_SourceItems,
                           m_bSnapshot ? state.m_Snapshot : state.m_Source,
                           m_bSnapshot ? REPORT_SCAN_SNAPSHOT : REPORT_SCAN_SOURCE, CFolderScanner::DefaultListingHelpers(),
                           DigestThreadCount(m_job.options.m_nDigestThreads));
    scanner.UseRules(m_job.options.m_Exclusions);
    return scanner.Run(m_bSnapshot && m_job.options.m_bChecksums);
}
