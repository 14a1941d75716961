#include "engine/platform/FreeSpace.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "engine/platform/FaultSeam.h"
#include "engine/platform/LongPath.h"
#include "engine/platform/SystemError.h"

bool GetVolumeSpace(const CString& folder, VolumeSpace& space)
{
    CLongPath at;
    if (!at.Open(folder))
        return false;
    const int fd = ::openat(at.Folder(), at.Name(), O_PATH | O_CLOEXEC);
    struct statvfs volume {};
    const bool asked = fd >= 0 && ::fstatvfs(fd, &volume) == 0;
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!asked) {
        SetLastError(error);
        return false;
    }
    space.blockSize = volume.f_frsize != 0 ? volume.f_frsize : 1;
    space.freeBytes = static_cast<uint64_t>(volume.f_bavail) * space.blockSize;
    uint64_t injected = 0;
    if (faults::Find(faults::Op::FreeSpace, folder, &injected) != 0)
        space.freeBytes = injected;
    return true;
}
