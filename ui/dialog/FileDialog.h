#pragma once
// The file-open and file-save dialog, asked through the prompts seam.

#include <QWidget>

#include "engine/platform/CString.h"

inline constexpr unsigned OFN_OVERWRITEPROMPT = 0x2;
inline constexpr unsigned OFN_HIDEREADONLY = 0x4;

class CFileDialog {
public:
    CFileDialog(bool bOpenFileDialog, const CString& defExt = {}, const CString& fileName = {}, unsigned flags = 0,
                const CString& filter = {}, QWidget* parent = nullptr);

    // IDOK when a file was chosen, IDCANCEL otherwise.
    int DoModal();
    CString GetPathName() const { return m_strPathName; }

private:
    bool m_bOpen;
    CString m_strDefExt;
    CString m_strFileName;
    unsigned m_nFlags;
    CString m_strFilter;
    QWidget* m_pParent;
    CString m_strPathName;
};
