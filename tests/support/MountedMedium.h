#pragma once
// A removable medium for one test: an image file formatted exFAT, FAT32 or
// NTFS, attached to a loop device and mounted through FUSE in a temporary
// folder, as a USB drive is on a user's machine. The destructor unmounts,
// detaches and removes everything, also when the test failed.
//
// MEDIUM_OR_SKIP(medium) skips the test, saying why, on a machine that
// cannot mount one (no /dev/fuse, no loop devices, not root, a missing tool).

#include <gtest/gtest.h>

#include <string>

enum class MediumKind { Exfat, Fat32, Ntfs };

// The name a test shows for the medium ("exfat", "fat32", "ntfs").
std::string MediumName(MediumKind kind);

class MountedMedium {
public:
    explicit MountedMedium(MediumKind kind, unsigned megabytes = 64);
    ~MountedMedium();
    MountedMedium(const MountedMedium&) = delete;
    MountedMedium& operator=(const MountedMedium&) = delete;

    // Empty once mounted; otherwise why the medium could not be made.
    const std::string& Problem() const { return m_problem; }
    // The mount point: the medium's root folder.
    const std::string& Root() const { return m_mountPoint; }
    std::string Path(const std::string& relative) const { return m_mountPoint + "/" + relative; }

private:
    bool Make(MediumKind kind, unsigned megabytes);
    bool Fail(const std::string& problem);

    std::string m_folder;      // holds the image and the mount point
    std::string m_image;
    std::string m_device;      // the loop device, once attached
    std::string m_mountPoint;
    bool m_mounted = false;
    std::string m_problem;
};

// Why this machine cannot mount a medium of this kind, or empty.
std::string CannotMount(MediumKind kind);

#define MEDIUM_OR_SKIP(medium)                                             \
    do {                                                                   \
        if (!(medium).Problem().empty())                                   \
            GTEST_SKIP() << "no medium to test on: " << (medium).Problem(); \
    } while (false)
