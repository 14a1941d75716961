/*
 * Queues a file's dirty pages for writing and drops every failure, since this is only a head
 * start.
 */
#include "engine/platform/WriteBack.h"

#include <fcntl.h>
#include <unistd.h>

#include "engine/platform/LongPath.h"

void StartWriteBack(const CString& path)
{
    CLongPath at;
    if (!at.Open(path))
        return;
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
    const int fd = ::openat(at.Folder(), at.Name(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
}
