/*
 * Reads two slices of a regular file through one descriptor, the tail's place being worked out
 * from the size that fstat reports.
 */
#include "engine/platform/FileEnds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/platform/SystemError.h"
#include "engine/platform/SystemPath.h"

namespace {

bool ReadAt(int fd, off_t offset, size_t count, std::string& bytes)
{
    bytes.resize(count);
    size_t got = 0;
    // pread may deliver less than asked, so the loop goes on until `count` bytes are there or a
    // read of 0 marks the end of the file; `bytes` is then cut to what came.
    while (got < count) {
        const ssize_t part = ::pread(fd, bytes.data() + got, count - got, offset + static_cast<off_t>(got));
        if (part < 0 && errno == EINTR)
            continue;
        if (part < 0)
            return false;
        if (part == 0)
            break;
        got += static_cast<size_t>(part);
    }
    bytes.resize(got);
    return true;
}

}  // namespace

bool ReadFileEnds(const CString& path, size_t headBytes, size_t tailBytes, std::string& head, std::string& tail)
{
    std::string bytes;
    if (!ToSystemPath(path, bytes))
        return false;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the S_ISREG test below then
    // turns it away.
    const int fd = ::open(bytes.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        SetLastError(errno);
        return false;
    }
    struct stat facts {};
    // With `tailBytes` 40, a file of 100 bytes is read from offset 60, and one of 30 bytes from 0
    // because the negative offset is raised to 0.
    const bool read = ::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) && ReadAt(fd, 0, headBytes, head) &&
                      ReadAt(fd, std::max<off_t>(facts.st_size - static_cast<off_t>(tailBytes), 0), tailBytes, tail);
    // Taken before close, which may change errno. For a folder or FIFO no call has failed, hence
    // EINVAL.
    const int error = S_ISREG(facts.st_mode) ? errno : EINVAL;
    ::close(fd);
    if (!read)
        SetLastError(error);
    return read;
}
