/*
 * Answers questions about the file system under a folder by asking a descriptor of that folder.
 * Space comes straight from fstatvfs. The type takes more steps: the device number selects a line
 * of the mount table, and its type, together with the statfs magic, gives the format, with the
 * device's boot sector read only for a "fuseblk" mount. Injected faults are applied last, over the
 * real answers. The two Keeps functions work on the format text alone.
 */
#include "engine/platform/FreeSpace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/platform/FaultSeam.h"
#include "engine/platform/LongPath.h"
#include "engine/platform/SystemError.h"

namespace {

constexpr long kMsdosMagic = 0x4d44;
constexpr uint64_t kFatLargestFile = 0xFFFFFFFFull;  // 4 GiB - 1

struct MountEntry {
    std::string type;
    std::string source;
};

// The type and source fields of the mount whose device is `device`, from the
// mount table: "ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [TAGS] - TYPE SOURCE ...".
MountEntry MountOf(dev_t device)
{
    // The device number is the key, so device 8:1 looks for the text "8:1" in the third field.
    // Splitting at blanks works because the kernel writes a space inside a mount point as an octal
    // escape. With no matching line both fields come back empty.
    std::ifstream table("/proc/self/mountinfo");
    const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string id, parent, numbers;
        fields >> id >> parent >> numbers;
        if (numbers != wanted)
            continue;
        // The optional tags end at "-"; the type follows.
        std::string field;
        while (fields >> field) {
            if (field == "-") {
                MountEntry entry;
                fields >> entry.type >> entry.source;
                return entry;
            }
        }
        return {};
    }
    return {};
}

bool IsFat(long magic, const std::string& type)
{
    // A FUSE mount reports FUSE's own magic, so fusefat can be told only by its type.
    return magic == kMsdosMagic || type == "vfat" || type == "msdos" || type == "fuse.fusefat";
}

// The format its boot sector names, or empty: a device that cannot be read
// (not root) or holds none of these.
std::string BootSectorFormat(const std::string& device)
{
    // A mount's source need not be a device (it may be a network share or a plain word), so other
    // text is not opened as a path.
    if (!device.starts_with("/dev/"))
        return {};
    const int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    char sector[512] = {};
    const ssize_t got = ::pread(fd, sector, sizeof sector, 0);
    ::close(fd);
    // A short read would leave zeros in the rest of the sector, so only a full one is examined.
    if (got != static_cast<ssize_t>(sizeof sector))
        return {};
    // The view has an explicit length because a boot sector contains zero bytes, which would end a
    // C string early.
    const std::string_view bytes(sector, sizeof sector);
    if (bytes.substr(3, 8) == "EXFAT   ")
        return "exfat";
    if (bytes.substr(3, 8) == "NTFS    ")
        return "ntfs";
    // FAT is told by its type label, as the name field at offset 3 holds whatever the formatting
    // tool wrote. The label stands further on in FAT32, whose header is longer.
    if (bytes.substr(82, 5) == "FAT32" || bytes.substr(54, 5) == "FAT16" || bytes.substr(54, 5) == "FAT12")
        return "fat";
    return {};
}

std::string FormatOf(long magic, const MountEntry& mount)
{
    if (IsFat(magic, mount.type))
        return "fat";
    if (mount.type == "exfat" || mount.type == "fuse.exfat")
        return "exfat";
    if (mount.type == "ntfs" || mount.type == "ntfs3" || mount.type == "fuse.ntfs-3g")
        return "ntfs";
    // When the boot sector gives no answer, the format stays "fuseblk".
    if (mount.type == "fuseblk") {
        if (const std::string format = BootSectorFormat(mount.source); !format.empty())
            return format;
    }
    return mount.type;
}

// Runs `ask` on a descriptor of the folder itself; false, last error set,
// when the folder cannot be opened or `ask` fails.
template <typename Ask>
bool AskFolder(const CString& folder, Ask ask)
{
    CLongPath at;
    if (!at.Open(folder))
        return false;
    // An O_PATH descriptor is enough for the stat calls made on it and needs no read permission on
    // the folder.
    const int fd = ::openat(at.Folder(), at.Name(), O_PATH | O_CLOEXEC);
    const bool asked = fd >= 0 && ask(fd);
    // Saved before close, which may change errno.
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!asked)
        SetLastError(error);
    return asked;
}

}  // namespace

bool GetVolumeSpace(const CString& folder, VolumeSpace& space)
{
    struct statvfs volume {};
    if (!AskFolder(folder, [&](int fd) { return ::fstatvfs(fd, &volume) == 0; }))
        return false;
    // The allocation unit: f_frsize where the driver fills it, f_bsize otherwise.
    const uint64_t unit = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
    // Never 0, so that callers can divide by it. With a unit of 4096, 1000 available blocks make
    // 4,096,000 free bytes.
    space.blockSize = unit != 0 ? unit : 1;
    space.freeBytes = static_cast<uint64_t>(volume.f_bavail) * space.blockSize;
    space.sizeKnown = volume.f_blocks != 0;
    uint64_t injected = 0;
    // An injected amount also marks the size as known, or it would count for nothing on a driver
    // that reports no size.
    if (faults::Find(faults::Op::FreeSpace, folder, &injected) != 0) {
        space.freeBytes = injected;
        space.sizeKnown = true;
    }
    return true;
}

bool GetVolumeType(const CString& folder, VolumeType& type)
{
    struct stat st {};
    struct statfs volume {};
    // Both calls use one descriptor, so the device number and the magic belong to the same folder
    // even if the path is changed meanwhile.
    if (!AskFolder(folder, [&](int fd) { return ::fstat(fd, &st) == 0 && ::fstatfs(fd, &volume) == 0; }))
        return false;
    // May be empty; the magic alone can still identify FAT in the lines below.
    const MountEntry mount = MountOf(st.st_dev);
    const long magic = static_cast<long>(volume.f_type);
    type.name = CString::FromFileName(mount.type);
    type.format = CString::FromFileName(FormatOf(magic, mount));
    type.largestFile = IsFat(magic, mount.type) ? kFatLargestFile : 0;
    uint64_t injected = 0;
    if (faults::Find(faults::Op::LargestFile, folder, &injected) != 0)
        type.largestFile = injected;
    return true;
}

bool KeepsCoarseTimes(const CString& format) { return format.Str() == u"fat" || format.Str() == u"exfat"; }

// A format that is empty or unrecognised, "fuseblk" included, counts as keeping both modes and
// fine times.
bool KeepsModes(const CString& format) { return !KeepsCoarseTimes(format); }
