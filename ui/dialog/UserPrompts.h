#pragma once
// The one seam through which the windows ask the user: the folder chooser,
// the file dialogs and the message boxes. The program answers with Qt's
// dialogs; tests install answers of their own.

#include <QStringList>
#include <QWidget>

#include "engine/platform/CString.h"

// Message box types and icons (combine one of each).
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;

struct FileChoice {
    bool m_bOpen = true;      // open or save
    CString m_strDefExt;      // without the dot; added to a typed name that has none
    CString m_strFileName;    // proposed name or path
    CString m_strFilter;      // "Description (*.ext)|*.ext||"
    bool m_bOverwritePrompt = false;
};

class IUserPrompts {
public:
    // The chosen folder, or the empty text when cancelled. With `newFolderAllowed`,
    // also a folder that is not there yet, below one that is.
    virtual CString ChooseFolder(QWidget* owner, const CString& title, const CString& startFolder,
                                 bool newFolderAllowed) = 0;
    // The chosen file's full path, or the empty text when cancelled.
    virtual CString ChooseFile(QWidget* owner, const FileChoice& choice) = 0;
    // IDOK, IDCANCEL, IDYES or IDNO.
    virtual int ShowMessage(QWidget* owner, const CString& text, const CString& caption, unsigned type) = 0;

protected:
    ~IUserPrompts() = default;
};

IUserPrompts& UserPrompts();
// The program is asked to end: from now on nothing is asked, every question
// is answered as cancelled (No where the answer is Yes or No), and the
// questions open now close with that answer.
void EndUserPrompts();
// "Description (*.a)|*.a|Other|*.b||" as Qt's name filters.
QStringList NameFilters(const CString& filter);
// Tests answer by script; null goes back to Qt's dialogs.
void SetUserPromptsForTests(IUserPrompts* prompts);

// The caption of every message box: the name the main window bears.
CString ProgramName();
// A message box over the active window.
int MessageBox(const CString& text, unsigned type = MB_OK);
