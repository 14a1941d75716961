#include "transfer/DeletionScript.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/ReservedNames.h"
#include "engine/RootPath.h"
#include "engine/platform/CFile.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/SystemError.h"
#include "transfer/BatchScript.h"
#include "transfer/DeletionPlan.h"
#include "transfer/MovePlan.h"
#include "transfer/ShellScript.h"

namespace {

constexpr char16_t UNNAMEABLE[] = u" - путь нельзя записать в скрипт удаления";
constexpr char16_t HELD_BACK[] = u"Удаление отложено: передача неполная, скрипт удаления записан без удалений";

// Both scripts of one transfer. A Windows target gets the batch script
// only; a POSIX one both, and there an entry that only the batch script
// cannot name is no error, the shell script names it.
class CScripts {
public:
    explicit CScripts(bool posixRoot) : m_batch(posixRoot), m_bPosixRoot(posixRoot) {}

    // False when the script of the target cannot name it; the snapshot
    // indexes of entries inside it that it cannot name go to `unnamed`.
    bool Add(const Removal& removal, std::vector<int>& unnamed)
    {
        std::vector<int> unnamedInBatch;
        const bool inBatch = m_batch.Add(removal, unnamedInBatch);
        if (m_bPosixRoot)
            return m_shell.Add(removal);
        unnamed = std::move(unnamedInBatch);
        return inBatch;
    }
    bool Add(const Placement& placement)
    {
        const bool inBatch = m_batch.AddPlacement(placement);
        return m_bPosixRoot ? m_shell.AddPlacement(placement) : inBatch;
    }

    bool AddMove(const PlannedMove& move, uint64_t size, uint32_t mode)
    {
        const bool inBatch = m_batch.AddMove(move.from, move.to, size);
        return m_bPosixRoot ? m_shell.AddMove(move.from, move.to, size, mode) : inBatch;
    }

    void AddFolder(const RelativePath& path)
    {
        m_batch.AddFolder(path);
        if (m_bPosixRoot)
            m_shell.AddFolder(path);
    }

    // The batch script has no modes to set: Windows keeps none.
    bool AddModeChange(const RelativePath& path, uint32_t mode) { return !m_bPosixRoot || m_shell.AddModeChange(path, mode); }

    void Write(CStringList& errors, const CString& folder) const;

private:
    CBatchScript m_batch;
    CShellScript m_shell;
    bool m_bPosixRoot;
};

// Writes one script file; a failure gives one line and leaves no script.
void WriteScriptFile(CStringList& errors, const CString& path, const std::string& bytes)
{
    const CString failureLine = u"Ошибка при создании скрипта удаления: " + path + u" ";
    // Made anew, not emptied: fusefat refuses writes into a file it has just emptied.
    RemoveFile(path);
    CFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite)) {
        errors.Add(failureLine + FormatSystemError());
        return;
    }
    try {
        file.Write(bytes.data(), bytes.size());
        file.Close();
    } catch (const CFileException& failure) {
        file.Abort();
        RemoveFile(path);
        errors.Add(failureLine + FormatSystemError(failure.m_nError));
    }
}

void CScripts::Write(CStringList& errors, const CString& folder) const
{
    WriteScriptFile(errors, folder + PATH_SEPARATOR + BATCH_SCRIPT_NAME, m_batch.Finish());
    if (m_bPosixRoot)
        WriteScriptFile(errors, folder + PATH_SEPARATOR + SHELL_SCRIPT_NAME, m_shell.Finish());
}

bool ChangesKind(const CAttributes& entry) { return entry.m_bChanged == CHANGED_KIND; }

RelativePath NamesOf(const CString& path)
{
    RelativePath names;
    for (int start = 0;;) {
        const int slash = path.Find(u'/', start);
        names.push_back(path.Mid(start, slash < 0 ? path.GetLength() - start : slash - start).Str());
        if (slash < 0)
            return names;
        start = slash + 1;
    }
}

// What travels under a transfer name is renamed where a script can name it;
// where neither can, only apply restores it, as the outcome says: no error.
void AddTransferNames(CScripts& scripts, const WorkerState& state)
{
    for (const auto& [path, from] : state.m_TransferNames)
        scripts.Add(Placement{NamesOf(path), false, NamesOf(from)});
}

void AddEmptyFolders(CScripts& scripts, const WorkerState& state)
{
    for (const CString& folder : state.m_EmptyFolders)
        scripts.AddFolder(NamesOf(folder));
}

// The moves, before any deletion: a folder that moved whole goes file by
// file into its new folders, and each of its old folders then goes when
// it is empty, innermost first.
void AddMoves(CScripts& scripts, WorkerState& state)
{
    std::vector<RelativePath> oldFolders;
    for (const PlannedMove& move : PlanMoves(state)) {
        const CAttributes& item = state.m_SourceItems[move.source];
        if (move.folder) {
            scripts.AddFolder(move.to);
            oldFolders.push_back(move.from);
        } else if (!scripts.AddMove(move, item.m_nSize, (item.m_nMode & MODE_KNOWN) ? item.m_nMode & MODE_BITS : 0644)) {
            state.m_Errors.Add(item.GetPath() + UNNAMEABLE);
        }
    }
    std::vector<int> unnamed;
    for (auto folder = oldFolders.rbegin(); folder != oldFolders.rend(); ++folder)
        scripts.Add(Removal{*folder, EntryKind::Folder}, unnamed);
}

}  // namespace

void CDeletionScripts::Write()
{
    WorkerState& state = m_job.state;
    CScripts scripts(IsPosixRoot(state.m_Snapshot.m_strPath));
    const bool pending = !state.m_DeleteList.IsEmpty() || !state.m_Moves.empty() ||
                         std::any_of(state.m_SourceItems.begin(), state.m_SourceItems.end(), ChangesKind);
    if (!state.m_bTransferComplete && pending) {
        // Deleting an entry whose replacement did not arrive would lose it.
        state.m_Errors.Add(HELD_BACK);
    } else if (pending) {
        AddMoves(scripts, state);
        CDeletionPlanner planner(state);
        for (const int index : state.m_DeleteList) {
            if (index < 0 || index >= state.m_SnapshotItems.GetSize())
                continue;  // a list left from another table names nothing here
            const char16_t* failure = UNNAMEABLE;
            const auto removal = planner.Plan(index, failure);
            std::vector<int> unnamed;
            if (!removal || !scripts.Add(*removal, unnamed))
                state.m_Errors.Add(state.m_SnapshotItems[index].GetPath() + failure);
            for (const int inside : unnamed)
                state.m_Errors.Add(state.m_SnapshotItems[inside].GetPath() + UNNAMEABLE);
        }
        // After the deletions, which free the names.
        for (int index = 0; index < state.m_SourceItems.GetSize(); ++index) {
            if (!ChangesKind(state.m_SourceItems[index]) || state.m_Kept.NotYet(index))
                continue;  // a later part of the transfer brings it
            const auto placement = planner.PlanPlacement(index);
            if (!placement || !scripts.Add(*placement))
                state.m_Errors.Add(state.m_SourceItems[index].GetPath() + UNNAMEABLE);
        }
    }
    // After the kind changes, which put the folders on the way in place.
    AddTransferNames(scripts, state);
    AddEmptyFolders(scripts, state);
    // A mode is set whatever else is held back: the content is the target's own.
    for (int index = 0; index < state.m_SourceItems.GetSize(); ++index) {
        const CAttributes& item = state.m_SourceItems[index];
        if (item.m_bChanged != CHANGED_MODE || state.m_Kept.NotYet(index))
            continue;
        const auto path = NamesBelowRoot(item.PathView(), state.m_Source.m_strPath, PATH_SEPARATOR);
        if (!path || !scripts.AddModeChange(*path, item.m_nMode & MODE_BITS))
            state.m_Errors.Add(item.GetPath() + UNNAMEABLE);
    }
    scripts.Write(state.m_Errors, m_job.path);
}
