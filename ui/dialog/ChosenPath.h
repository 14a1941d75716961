#pragma once
// A path chosen in one of Qt's file dialogs, as the file system names it.

#include <QFileDialog>
#include <QString>

#include "engine/platform/CString.h"

// Qt shows a name that is not valid UTF-8 with U+FFFD in place of its bad
// bytes and gives it back so. Each such part of the path is matched to the
// one entry of its folder that Qt shows the same way. When no entry or more
// than one matches, the path is returned as Qt gave it (it then names no
// file, and the job that gets it says so).
CString ChosenPath(const QString& qtPath);

// Qt's file dialog, giving the chosen path as the file system names it.
// Qt's own check would call a folder or file whose name is not UTF-8
// missing and refuse it; such a choice is taken when its real name exists.
class CChosenPathDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // Empty when nothing was chosen.
    CString Chosen() const;

protected:
    void accept() override;

private:
    CString m_strFound;  // a choice that Qt's check would have refused
};
