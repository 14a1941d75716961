#pragma once
// A folder held open by its descriptor for as long as a job writes into it:
// an exclusive lock on the folder itself (a lock file would travel with the
// folder's content), and a flush of the file system it lives on.

#include "engine/platform/CString.h"

class CFolderHandle {
public:
    CFolderHandle() = default;
    ~CFolderHandle() { Close(); }
    CFolderHandle(const CFolderHandle&) = delete;
    CFolderHandle& operator=(const CFolderHandle&) = delete;

    // Opens the folder (a link to a folder is followed); false, last error
    // set, when it is no folder or cannot be opened.
    bool Open(const CString& path);
    // Takes the lock without waiting; false with the last error EWOULDBLOCK
    // while another open of the folder, in this process or another, holds it.
    bool TryLock();
    // Writes every changed block of the folder's file system to its medium.
    bool FlushFileSystem();
    // Drops the lock with the descriptor.
    void Close();

private:
    int m_fd = -1;
};
