#include "engine/platform/FreeSpace.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <string>

#include "engine/platform/FaultSeam.h"
#include "engine/platform/SystemError.h"
#include "engine/platform/SystemPath.h"

bool GetVolumeSpace(const CString& folder, VolumeSpace& space)
{
    std::string bytes;
    if (!ToSystemPath(folder, bytes))
        return false;
    struct statvfs volume {};
    if (::statvfs(bytes.c_str(), &volume) != 0) {
        SetLastError(errno);
        return false;
    }
    space.blockSize = volume.f_frsize != 0 ? volume.f_frsize : 1;
    space.freeBytes = static_cast<uint64_t>(volume.f_bavail) * space.blockSize;
    uint64_t injected = 0;
    if (faults::Find(faults::Op::FreeSpace, folder, &injected) != 0)
        space.freeBytes = injected;
    return true;
}
