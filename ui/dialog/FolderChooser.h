#pragma once
// Qt's own folder chooser, as every chooser of the program shows it: in
// detail view with its columns as wide as what they show, and, where the
// caller allows it, taking the name of a folder still to be made (the copy
// dialog makes its transfer folder itself).

#include <QString>

#include "ui/dialog/ChosenPath.h"

class CFolderChooser final : public CChosenPathDialog {
public:
    CFolderChooser(QWidget* owner, const QString& title, const QString& startFolder, bool newFolderAllowed);

    // The chosen folder, once accepted.
    QString ChosenFolder() const;

protected:
    void accept() override;

private:
    void SizeColumnsToContent();
    void EnableChooseForNewFolder();
    // The typed name's full path when it names no entry yet, below a folder; empty otherwise.
    QString TypedNewFolder() const;

    const bool m_bNewFolderAllowed;
    QString m_strNewFolder;
};
