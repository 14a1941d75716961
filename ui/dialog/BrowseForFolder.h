#pragma once
// The folder chooser of every window. It opens on the folder chosen last by
// any chooser of the program (remembered for the life of the process, on
// the window's thread).

#include "engine/platform/CString.h"

// The chosen folder's path, or the empty text when the user cancelled. With
// `newFolderAllowed`, also the name of a folder still to be made.
CString BrowseForFolder(const CString& title, bool newFolderAllowed = false);

// Tests start from a process that has chosen nothing yet.
void ForgetLastFolderForTests();
