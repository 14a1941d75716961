#include "transfer/CopyJob.h"

// What the copy does for a destination that cannot hold everything: the
// names of what travels there, the plan written first, the new and empty
// folders, and what the scripts and the outcome are told of it.

#include "engine/ReservedNames.h"
#include "engine/RootPath.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/SystemError.h"

// Each name on the way is the medium's: a transfer name where it cannot
// hold the entry's own, the staging name of an entry that changes kind.
CString CCopyJob::DestinationOf(int index) const
{
    const CItemTable& items = m_job.state.m_SourceItems;
    if (!IsBelowRoot(items[index].PathView(), m_job.state.m_Source.m_strPath.Str()))
        return items[index].GetPath();  // a table of another root: refused by the caller
    std::vector<CString> names;
    for (int entry = index; entry >= 0; entry = ParentOf(entry)) {
        if (const CString* name = m_names.NameOf(entry))
            names.push_back(*name);
        else if (items[entry].m_bChanged == CHANGED_KIND)
            names.push_back(StagingName(items[entry].NameView()));
        else
            names.push_back(items[entry].GetName());
    }
    CString path = m_job.path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        path += PATH_SEPARATOR;
        path += *name;
    }
    return path;
}

// Before the first file: the manifest as if everything arrives. A copy
// killed on its way leaves it, and the next copy removes what it names.
void CCopyJob::WritePlan()
{
    std::vector<ArrivedEntry> planned;
    for (int k = 0; k < m_job.state.m_CopyList.GetSize(); ++k) {
        const CAttributes* item = CopiedEntry(m_job.state, k);
        if (!item || (item->IsLink() && !m_traits.holdsLinks))
            continue;
        ArrivedEntry entry{m_job.state.m_CopyList[k], {}};
        entry.facts.size = item->m_nSize;
        entry.facts.parts = static_cast<uint32_t>(PartCount(item->m_nSize, m_traits.largestFile));
        planned.push_back(std::move(entry));  // a file, for what removes it
    }
    if (!WriteCopyManifest(m_job.Results(), planned, m_newFolders, [this](int index) { return DestinationOf(index); }, false,
                           PLAN_NAME))
        AddError(m_job.path + PATH_SEPARATOR + PLAN_NAME + u" - " + FormatSystemError());
}

CString CCopyJob::PathBelowRoot(int index) const
{
    const CString& root = m_job.state.m_Source.m_strPath;
    return m_job.state.m_SourceItems[index].GetPath().Mid(root.GetLength() + 1);
}

void CCopyJob::NoteForScripts()
{
    const CItemTable& items = m_job.state.m_SourceItems;
    m_job.state.m_TransferNames.clear();
    m_job.state.m_EmptyFolders.clear();
    std::vector<int> renamed;
    for (int k = 0; k < items.GetSize(); ++k) {
        // A file in parts is joined by apply alone.
        if (m_names.NameOf(k) && (items[k].IsFolder() || PartCount(items[k].m_nSize, m_traits.largestFile) == 0))
            renamed.push_back(k);
    }
    for (const int k : renamed) {
        const CString path = PathBelowRoot(k);
        const int slash = path.ReverseFind(PATH_SEPARATOR);
        m_job.state.m_TransferNames.emplace_back(path, path.Left(slash + 1) + *m_names.NameOf(k));
    }
    for (const int k : m_newFolders) {
        if (!InGroup(items, items[k].m_nFirstChild, items.GetSize(), k))
            m_job.state.m_EmptyFolders.push_back(PathBelowRoot(k));
    }
    // Where the medium keeps no modes, every entry needs apply; else the
    // links it cannot hold and the files in parts.
    int applyOnly = 0;
    for (const ArrivedEntry& entry : m_arrived)
        applyOnly += !m_traits.holdsModes || entry.facts.parts != 0 || (entry.facts.kind == ManifestKind::Link &&
                                                                          entry.facts.transferPath.IsEmpty());
    m_job.state.m_nApplyOnly = applyOnly + (m_traits.holdsModes ? 0 : static_cast<int>(m_newFolders.size()));
}

// After the files: what is left to make are the folders that hold no
// file that travels, empty ones above all, which travel as well.
void CCopyJob::MakeNewFolders()
{
    for (const int k : m_newFolders) {
        if (m_job.control.StopRequested())
            return;
        if (m_folderReady[k] || m_folderTried[k])
            continue;  // in place, or its failure named already
        const CString folder = DestinationOf(k);
        m_folderReady[k] = true;
        if (m_pArchive) {
            std::vector<int> chain{k};
            for (int parent = ParentOf(k); parent >= 0 && !m_folderReady[parent]; parent = ParentOf(parent)) {
                chain.push_back(parent);
                m_folderReady[parent] = true;
            }
            AddFolderMembers(std::vector<int>(chain.rbegin(), chain.rend()));
            continue;
        }
        int made = 0;
        if (!m_transferTree.MakeFolders(BelowTransfer(folder), made))
            AddError(folder + u" - " + FolderCreationText(FolderCreationCode(GetLastError())));
        else if (made > 0)
            m_createdFolders.push_back(k);
    }
}

