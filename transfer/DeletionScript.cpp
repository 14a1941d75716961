#include <algorithm>
#include <string>
#include <string_view>

#include "engine/Worker.h"
#include "engine/platform/CFile.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/SystemError.h"
#include "transfer/BatchScript.h"
#include "transfer/RootPath.h"
#include "transfer/ReservedNames.h"
#include "transfer/ShellScript.h"

namespace {

// The shell script runs in the target root, which the snapshot describes: a
// path that is not below the source root (the source is another folder than
// the one the snapshot was taken of) is taken below the snapshot's root, so
// the script never reaches outside the folder it is run in.
CString ShellScriptPath(const CString& path, const CString& sourceRoot, const CString& snapshotRoot)
{
    return PathBelowRoot(path, IsBelowRoot(path, sourceRoot) ? sourceRoot : snapshotRoot);
}

// True when a component of the path, split at any of `separators`, is "."
// or "..", or when the path is absolute and `relativeOnly`: a script line for
// it could reach outside the folder the script is run in. A listing never
// gives such names; only a damaged or crafted snapshot file holds them.
bool ReachesOutside(std::u16string_view path, std::u16string_view separators, bool relativeOnly)
{
    if (relativeOnly && !path.empty() && separators.find(path.front()) != std::u16string_view::npos)
        return true;
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find_first_of(separators, start), path.size());
        const std::u16string_view part = path.substr(start, end - start);
        if (part == u"." || part == u"..")
            return true;
        start = end + 1;
    }
    return false;
}

// Writes one script file; a failure gives one line and leaves no script.
void WriteScriptFile(CStringList& errors, const CString& path, const std::string& bytes)
{
    const CString failureLine = u"Ошибка при создании скрипта удаления: " + path + u" ";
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

}  // namespace

void CWorker::WriteDeleteScript()
{
    const bool withShellScript = IsPosixRoot(m_Snapshot.m_strPath);
    CBatchScript batch;
    CShellScript shell;
    for (const int index : m_DeleteList) {
        if (index < 0 || index >= m_SnapshotItems.GetSize())
            continue;  // a list left from another table names nothing here
        const CAttributes& entry = m_SnapshotItems[index];
        const CString path = entry.GetPath();
        // The batch script keeps absolute paths outside the source root, as its
        // users know it; the interpreter splits at either separator.
        const CString batchPath = PathBelowRoot(path, m_Source.m_strPath);
        const bool inBatch = !ReachesOutside(batchPath, u"/\\", false) && batch.Add(batchPath, entry.IsFolder());
        const CString shellPath = ShellScriptPath(path, m_Source.m_strPath, m_Snapshot.m_strPath);
        const bool inShell = !withShellScript || (!ReachesOutside(shellPath, u"/", true) && shell.Add(shellPath, entry.IsFolder()));
        if (!inBatch || !inShell)
            m_Errors.Add(path + u" - путь нельзя записать в скрипт удаления");
    }
    const CString folder = m_strPath + PATH_SEPARATOR;
    WriteScriptFile(m_Errors, folder + BATCH_SCRIPT_NAME, batch.Finish());
    if (withShellScript)
        WriteScriptFile(m_Errors, folder + SHELL_SCRIPT_NAME, shell.Finish());
}
