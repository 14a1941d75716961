#include "compare/FolderScanner.h"

#include "engine/Worker.h"
#include "engine/platform/CFile.h"
#include "engine/platform/IoBuffer.h"
#include "store/FileDigest.h"
#include "store/Md5.h"

CFolderScanner::CFolderScanner(CWorker& worker, CItemTable& table, FolderSummary& summary, int reportKind)
    : m_worker(worker), m_table(table), m_summary(summary), m_nReportKind(reportKind)
{
}

int CFolderScanner::Run(bool withDigests)
{
    m_table.SetSize(0);
    m_summary = {m_worker.m_strPath, 0, 0};
    m_clock.Renew();

    bool finished = ListFolder(m_summary.m_strPath, -1);
    // The table is its own queue: it grows behind i while the walk goes on.
    for (int i = 0; finished && i < m_table.GetSize(); ++i) {
        if (!m_table[i].IsFolder())
            continue;
        m_table[i].m_nFirstChild = m_table.GetSize();
        finished = ListFolder(m_table[i].GetPath(), i);
    }
    if (finished && withDigests)
        HashFiles();
    m_worker.Post(WM_WORKER_COUNT, -1, m_nReportKind);
    return Found();
}

bool CFolderScanner::ListFolder(const CString& path, int index)
{
    CDirectoryListing listing;
    if (!listing.Open(path))
        return true;
    if (index < 0)
        m_folderIdentities.emplace(index, listing.GetIdentity());
    else if (IsOwnAncestor(index))
        return true;

    while (listing.Next(m_entry)) {
        m_entryPath.assign(path.Str());
        m_entryPath += PATH_SEPARATOR;
        m_entryPath += m_entry.name.Str();
        AddFoundItem(m_table, m_entryPath, m_entry, index);
        if (m_entry.attrib & FILE_ATTRIBUTE_DIRECTORY) {
            m_folderIdentities.emplace(m_table.GetSize() - 1, m_entry.identity);
            ++m_summary.m_nFolders;
        } else {
            m_nTotalSize += m_entry.size;
            ++m_summary.m_nFiles;
        }
        if (m_worker.StopRequested())
            return false;
        if (m_clock.Due(PACE_COUNT_MS))
            m_worker.Post(WM_WORKER_COUNT, Found(), m_nReportKind);
    }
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
    const IoBuffer buffer = AllocateIoBuffer(DIGEST_BLOCK);
    for (int i = 0; i < m_table.GetSize(); ++i) {
        if (m_worker.StopRequested())
            return;
        CAttributes& item = m_table[i];
        if (!item.IsFolder() && !HashFile(item, buffer.get()))
            return;
    }
}

bool CFolderScanner::HashFile(CAttributes& item, unsigned char* buffer)
{
    CFile file;
    if (!file.Open(item.GetPath(), CFile::modeRead))
        return true;
    CMd5 md5;
    try {
        for (;;) {
            if (m_worker.StopRequested())
                return false;
            const size_t got = file.Read(buffer, DIGEST_BLOCK);
            md5.Update(buffer, got);
            m_nHashed += got;
            if (m_clock.Due(PACE_DIGEST_MS)) {
                if (const auto value = m_progress.Next(static_cast<double>(m_nHashed), static_cast<double>(m_nTotalSize)))
                    m_worker.Post(WM_WORKER_PROGRESS, *value, m_nReportKind);
            }
            if (got < DIGEST_BLOCK)
                break;
        }
    } catch (const CFileException&) {
        return true;  // a read error: no digest of part of a file
    }
    md5.Final(item.m_Digest);
    return true;
}

int CWorker::ScanFolder(bool snapshot)
{
    CFolderScanner scanner(*this, snapshot ? m_SnapshotItems : m_SourceItems, snapshot ? m_Snapshot : m_Source,
                           snapshot ? REPORT_SCAN_SNAPSHOT : REPORT_SCAN_SOURCE);
    return scanner.Run(snapshot && m_bChecksums);
}
