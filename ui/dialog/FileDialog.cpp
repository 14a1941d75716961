/*
 * Stores the arguments of a file dialog and, when DoModal runs, passes them as one FileChoice to
 * the UserPrompts seam, which answers with a path.
 */
#include "ui/dialog/FileDialog.h"

#include "ui/dialog/UserPrompts.h"
#include "ui/dialog/WindowIds.h"

CFileDialog::CFileDialog(bool bOpenFileDialog, const CString& defExt, const CString& fileName, unsigned flags,
                         const CString& filter, QWidget* parent)
    : m_bOpen(bOpenFileDialog), m_strDefExt(defExt), m_strFileName(fileName), m_nFlags(flags), m_strFilter(filter),
      m_pParent(parent)
{
}

int CFileDialog::DoModal()
{
    FileChoice choice;
    choice.m_bOpen = m_bOpen;
    choice.m_strDefExt = m_strDefExt;
    choice.m_strFileName = m_strFileName;
    choice.m_strFilter = m_strFilter;
    // Only a save can overwrite; read-only files have no box to hide here.
    choice.m_bOverwritePrompt = !m_bOpen && (m_nFlags & OFN_OVERWRITEPROMPT);
    // Each run replaces the earlier path, so GetPathName is empty again after a run that returned
    // IDCANCEL.
    m_strPathName = UserPrompts().ChooseFile(m_pParent, choice);
    return m_strPathName.IsEmpty() ? IDCANCEL : IDOK;
}
