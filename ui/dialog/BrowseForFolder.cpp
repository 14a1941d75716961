/*
 * Opens the chooser on the remembered folder and stores the new choice, both through the reference
 * that LastFolder returns to its one static.
 */
#include "ui/dialog/BrowseForFolder.h"

#include <QApplication>

#include "ui/dialog/UserPrompts.h"

namespace {

CString& LastFolder()
{
    static CString folder;
    return folder;
}

}  // namespace

CString BrowseForFolder(const CString& title, bool newFolderAllowed)
{
    const CString chosen = UserPrompts().ChooseFolder(QApplication::activeWindow(), title, LastFolder(), newFolderAllowed);
    // A cancelled chooser must not wipe the remembered folder.
    if (!chosen.IsEmpty())
        LastFolder() = chosen;
    return chosen;
}

void ForgetLastFolderForTests() { LastFolder().Empty(); }
