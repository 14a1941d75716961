/*
 * Holds a folder open for locking it and flushing its file system; both act on m_fd, so Open must
 * have succeeded first.
 */
#include "engine/platform/FolderHandle.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "engine/platform/SystemError.h"
#include "engine/platform/LongPath.h"

namespace {

bool Fail()
{
    SetLastError(errno);
    return false;
}

}  // namespace

bool CFolderHandle::Open(const CString& path)
{
    Close();
    CLongPath at;
    if (!at.Open(path))
        return false;
    m_fd = ::openat(at.Folder(), at.Name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return m_fd >= 0 || Fail();
}

bool CFolderHandle::TryLock()
{
    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK; only an interrupted call
    // is repeated.
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EINTR)
            return Fail();
    }
}

bool CFolderHandle::FlushFileSystem() { return ::syncfs(m_fd) == 0 || Fail(); }

void CFolderHandle::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Lets Close run again without closing a descriptor number that has since been reused.
    m_fd = -1;
}
