/*
 * Formats an image file, attaches it to a loop device and mounts it, using command-line tools run
 * through the shell. The constructor asks CannotMount() first and then lets Make() do the steps in
 * order, each recording what it made in a field. A failed step stores its reason in m_problem
 * instead of throwing, so the object still exists and its destructor undoes the steps that did
 * succeed.
 */
#include "tests/support/MountedMedium.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

struct Tools {
    const char* format;  // run with the image path after it
    const char* mount;   // run with the device and the mount point after it
};

Tools ToolsOf(MediumKind kind)
{
    switch (kind) {
    case MediumKind::Exfat: return {"mkfs.exfat", "mount.exfat-fuse"};
    case MediumKind::Fat32: return {"mkfs.vfat -F 32", "fusefat -o rw+"};
    case MediumKind::Ntfs: return {"mkfs.ntfs -F -Q", "ntfs-3g"};
    }
    return {};
}

std::string Quoted(const std::string& text)
{
    std::string out = "'";
    // Nothing is special to the shell inside single quotes except the quote itself, so that one
    // closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The first line the command prints, or empty when it fails.
std::string Output(const std::string& command)
{
    // The smart pointer calls pclose() on each way out, which also waits for the command to end.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>/dev/null").c_str(), "r"), pclose);
    if (!pipe)
        return {};
    std::array<char, 256> line{};
    if (!fgets(line.data(), line.size(), pipe.get()))
        return {};
    std::string text = line.data();
    // fgets() keeps the line end, which would otherwise become part of the device name.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::string FirstWord(const char* command)
{
    // The tool name without its options: "mkfs.vfat -F 32" gives "mkfs.vfat". Without a space,
    // find() returns npos and the whole text is kept.
    const std::string text = command;
    return text.substr(0, text.find(' '));
}

}  // namespace

std::string MediumName(MediumKind kind)
{
    switch (kind) {
    case MediumKind::Exfat: return "exfat";
    case MediumKind::Fat32: return "fat32";
    case MediumKind::Ntfs: return "ntfs";
    }
    return "?";
}

// Checks rights and devices before the tools, and returns the first obstacle found.
std::string CannotMount(MediumKind kind)
{
    if (geteuid() != 0)
        return "mounting a loop device needs root";
    if (access("/dev/fuse", R_OK | W_OK) != 0)
        return "no /dev/fuse";
    if (access("/dev/loop-control", R_OK | W_OK) != 0)
        return "no loop devices (/dev/loop-control)";
    const Tools tools = ToolsOf(kind);
    for (const std::string& tool : {FirstWord(tools.format), FirstWord(tools.mount), std::string("losetup")}) {
        if (!Run("command -v " + tool))
            return tool + " is not installed (scripts/setup.sh installs it)";
    }
    return {};
}

MountedMedium::MountedMedium(MediumKind kind, unsigned megabytes)
{
    if (const std::string reason = CannotMount(kind); !reason.empty()) {
        m_problem = reason;
        return;
    }
    Make(kind, megabytes);
}

bool MountedMedium::Make(MediumKind kind, unsigned megabytes)
{
    // mkdtemp() writes the real name over the X's, so it needs this modifiable string.
    std::string folder = (fs::temp_directory_path() / "tarvik-medium-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        return Fail("cannot make a temporary folder");
    m_folder = folder;
    m_image = m_folder + "/image";
    m_mountPoint = m_folder + "/mnt";
    fs::create_directory(m_mountPoint);
    const Tools tools = ToolsOf(kind);
    if (!Run("truncate -s " + std::to_string(megabytes) + "M " + Quoted(m_image)) ||
        !Run(std::string(tools.format) + " " + Quoted(m_image)))
        return Fail("cannot format an image with " + FirstWord(tools.format));
    // The FUSE exFAT driver reads a block device, not a plain file.
    m_device = Output("losetup -f --show " + Quoted(m_image));
    // m_device stays empty on failure, which tells the destructor that there is nothing to detach.
    if (m_device.empty())
        return Fail("no free loop device (losetup -f --show)");
    if (!Run(std::string(tools.mount) + " " + Quoted(m_device) + " " + Quoted(m_mountPoint)))
        return Fail("cannot mount " + m_device + " with " + FirstWord(tools.mount));
    m_mounted = true;
    return true;
}

// Returns false so that Make() can record the reason and leave in one statement.
bool MountedMedium::Fail(const std::string& problem)
{
    m_problem = problem;
    return false;
}

MountedMedium::~MountedMedium()
{
    // Undone in reverse order: the file system is unmounted before its device is detached, and the
    // image goes last. If the plain umount fails, for example because a file is still open, the
    // lazy one takes the mount out of the tree at once, so that remove_all() below does not walk
    // into it.
    if (m_mounted && !Run("umount " + Quoted(m_mountPoint)))
        Run("umount -l " + Quoted(m_mountPoint));
    if (!m_device.empty())
        Run("losetup -d " + Quoted(m_device));
    if (!m_folder.empty()) {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
}
