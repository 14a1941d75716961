#include <string>

#include "engine/Worker.h"
#include "engine/platform/CFile.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/SystemError.h"
#include "transfer/BatchScript.h"
#include "transfer/RootPath.h"
#include "transfer/ShellScript.h"

namespace {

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
    for (int i = 0; i < m_DeleteList.GetSize(); ++i) {
        const CAttributes& entry = m_SnapshotItems[m_DeleteList[i]];
        const CString path = PathBelowRoot(entry.GetPath(), m_Source.m_strPath);
        const bool inBatch = batch.Add(path, entry.IsFolder());
        const bool inShell = !withShellScript || shell.Add(path, entry.IsFolder());
        if (!inBatch || !inShell)
            m_Errors.Add(entry.GetPath() + u" - путь нельзя записать в скрипт удаления");
    }
    const CString folder = m_strPath + PATH_SEPARATOR;
    WriteScriptFile(m_Errors, folder + BATCH_SCRIPT_NAME, batch.Finish());
    if (withShellScript)
        WriteScriptFile(m_Errors, folder + SHELL_SCRIPT_NAME, shell.Finish());
}
