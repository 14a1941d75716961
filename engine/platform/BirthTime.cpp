/*
 * Asks statx for the birth time alone, naming the entry relative to the folder that CLongPath
 * opened.
 */
#include "engine/platform/BirthTime.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "engine/platform/LongPath.h"
#include "engine/platform/SystemError.h"

bool ReadBirthTime(const CString& path, int64_t& seconds, int64_t& nanoseconds)
{
    CLongPath at;
    if (!at.Open(path))
        return false;
    struct statx described {};
    if (::statx(at.Folder(), at.Name(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &described) != 0) {
        SetLastError(errno);
        return false;
    }
    // statx can succeed without supplying the time; only the returned mask tells whether the field
    // was filled.
    const bool known = (described.stx_mask & STATX_BTIME) != 0;
    seconds = known ? described.stx_btime.tv_sec : 0;
    nanoseconds = known ? described.stx_btime.tv_nsec : 0;
    return true;
}
