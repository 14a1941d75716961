/*
 * Moves an entry into a trash folder on its own volume by renaming it, with an info file beside it
 * that records the original path and the time. Move takes the parent folder from the rooted tree,
 * and the parent's device selects a Can through CanFor, which remembers opened trashes and
 * refusals by device. The home trash serves the volume of the data home; other volumes get a trash
 * in their top folder. The info file is written first, to claim the name, and is removed again if
 * the rename fails. Prepare makes the same choice of trash without moving anything.
 */
#include "engine/platform/Trash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "engine/platform/FaultSeam.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/RootedFolder.h"
#include "engine/platform/SystemError.h"

namespace {

constexpr size_t kNameMax = 255;
constexpr int kNameAttempts = 10000;
constexpr char kInfoSuffix[] = ".trashinfo";
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

CString Shown(const std::string& path) { return CString::FromFileName(path); }

std::string ParentPathOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "/a/b" gives "/a", and both "/a" and "/" give "/", so a climb by this function comes to an
    // end.
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The device of the path, or of the nearest entry above it that is there:
// the volume the path is on, or would be made on.
bool DeviceOfNearest(std::string path, dev_t& device)
{
    struct stat st {};
    while (stat(path.c_str(), &st) != 0) {
        if (path == "/")
            return false;
        path = ParentPathOf(path);
    }
    device = st.st_dev;
    return true;
}

// The highest folder above `folder` (itself included) on the same device: the volume's top folder.
std::string TopFolderOf(dev_t device, std::string folder)
{
    while (folder != "/") {
        // With /mnt/usb a mount of its own, "/mnt/usb/a/b" climbs to "/mnt/usb" and stops, as /mnt
        // is on another device.
        const std::string parent = ParentPathOf(folder);
        struct stat st {};
        if (stat(parent.c_str(), &st) != 0 || st.st_dev != device)
            break;
        folder = parent;
    }
    return folder;
}

// The folder `name` in `at`, made with mode 0700 when missing; a link or
// anything but a folder there fails (ENOTDIR), and so does a folder of
// another owner when `owner` is given (EPERM). -1 with errno set on failure.
int OpenOwnFolder(int at, const char* name, const uint32_t* owner)
{
    if (mkdirat(at, name, S_IRWXU) != 0 && errno != EEXIST)
        return -1;
    const int fd = openat(at, name, kFolderFlags);
    if (fd < 0)
        return errno == ELOOP ? (errno = ENOTDIR, -1) : -1;
    struct stat st {};
    int error = fstat(fd, &st) != 0 ? errno : 0;
    if (error == 0 && owner && st.st_uid != *owner)
        error = EPERM;
    if (error == 0)
        return fd;
    close(fd);
    errno = error;
    return -1;
}

CString FolderProblem(const std::string& path, int error)
{
    return u"no trash to be had at " + Shown(path) + u": " + FormatSystemError(error);
}

// NAME, then STEM.2.EXT, STEM.3.EXT...; short enough for its info file's name.
std::string TrashNameOf(const std::string& name, int attempt)
{
    const size_t dot = name.rfind('.');
    // A dot in front starts no extension: ".profile" becomes ".profile.2", while "a.tar.gz"
    // becomes "a.tar.2.gz".
    const bool hasExtension = dot != std::string::npos && dot > 0;
    std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    const std::string number = attempt > 1 ? "." + std::to_string(attempt) : std::string();
    // 255 less the 10 characters of the suffix leaves 245 bytes; sizeof counts the closing NUL,
    // hence the 1.
    const size_t room = kNameMax - (sizeof kInfoSuffix - 1);
    while (!stem.empty() && stem.size() + number.size() + extension.size() > room) {
        stem.pop_back();
        while (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80)
            stem.pop_back();  // never half a character
    }
    std::string candidate = stem + number + extension;
    // Reached when number and extension alone are too long; the number stands first, so the
    // numbered attempts still differ.
    if (candidate.size() > room)
        candidate.resize(room);
    return candidate;
}

std::string DeletionDateNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// A file system that takes no flags with a rename (FUSE drives answer
// EINVAL) gets a look first: the name is claimed by its info file already.
bool MoveNoReplace(int from, const std::string& name, int to, const std::string& candidate)
{
    if (renameat2(from, name.c_str(), to, candidate.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL)
        return false;
    struct stat st {};
    if (fstatat(to, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return errno == ENOENT && renameat(from, name.c_str(), to, candidate.c_str()) == 0;
}

}  // namespace

// One opened trash, kept for the life of its CTrash. device must be set before OpenParts, which
// compares it, and the destructor closes whatever was opened when a step fails halfway.
struct CTrash::Can {
    uint64_t device = 0;
    std::string folder;  // the trash's own path
    std::string topdir;  // empty for the home trash, whose original paths are absolute
    int files = -1;
    int info = -1;

    ~Can()
    {
        if (files >= 0)
            close(files);
        if (info >= 0)
            close(info);
    }

    // Opens files/ and info/ of the trash folder `trash` (closed here).
    bool OpenParts(int trash, CString& problem)
    {
        files = OpenOwnFolder(trash, "files", nullptr);
        int error = files < 0 ? errno : 0;
        if (error == 0) {
            info = OpenOwnFolder(trash, "info", nullptr);
            error = info < 0 ? errno : 0;
        }
        close(trash);
        if (error != 0) {
            problem = FolderProblem(folder, error);
            return false;
        }
        struct stat st {};
        // files/ may itself be a mount of another volume, and a rename cannot cross volumes.
        if (fstat(files, &st) != 0 || st.st_dev != device) {
            problem = FolderProblem(folder, EXDEV);
            return false;
        }
        return true;
    }
};

TrashEnvironment TrashEnvironmentOfProcess()
{
    TrashEnvironment environment;
    environment.uid = static_cast<uint32_t>(getuid());
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // XDG_DATA_HOME counts just when it is absolute; otherwise HOME serves, so that "/home/u"
    // gives "/home/u/.local/share".
    if (data && data[0] == '/')
        environment.dataHome = CString::FromFileName(data);
    else if (home && home[0] == '/')
        environment.dataHome = CString::FromFileName(std::string(home) + "/.local/share");
    return environment;
}

CTrash::CTrash(TrashEnvironment environment) : m_environment(std::move(environment)) {}

// Defined here, where Can is complete, because destroying m_cans needs the full type.
CTrash::~CTrash() = default;

// `problem` should come in empty: text in it is taken for a failure already explained. The
// parent's descriptor is held to the end, so the rename works on the very folder whose device was
// looked at.
bool CTrash::Move(const CRootedFolder& tree, const CString& root, const CString& relative, CString& trashFolder,
                  CString& problem)
{
    std::string name;
    const int parent = tree.OpenParent(relative, name);
    if (parent < 0) {
        problem = FormatSystemError();
        return false;
    }
    struct stat st {};
    const std::string relativeBytes = relative.ToFileName();
    const std::string original = JoinPath(root.ToFileName(), relativeBytes);
    Can* can = fstat(parent, &st) == 0 ? CanFor(st.st_dev, ParentPathOf(original), problem) : nullptr;
    if (!can && problem.IsEmpty())
        problem = FormatSystemError(errno);
    // A fault set for the original path stands in for a failed rename, before an info file is
    // written.
    int error = can ? faults::Find(faults::Op::Rename, CString::FromFileName(original)) : 0;
    bool moved = false;
    if (can && error == 0) {
        // A volume's trash records paths below its top folder: with topdir "/mnt/usb",
        // "/mnt/usb/a/b" is cut at 9 and becomes "a/b"; topdir "/" loses just the slash. The home
        // trash keeps the full path.
        const std::string recorded =
            can->topdir.empty() ? original : original.substr(can->topdir == "/" ? 1 : can->topdir.size() + 1);
        const std::string text =
            "[Trash Info]\nPath=" + EscapeTrashPath(recorded) + "\nDeletionDate=" + DeletionDateNow() + "\n";
        // Starts the loop, which goes on just while a name is taken; another error ends it.
        error = EEXIST;
        for (int attempt = 1; attempt <= kNameAttempts && error == EEXIST; ++attempt) {
            const std::string candidate = TrashNameOf(name, attempt);
            const std::string info = candidate + kInfoSuffix;
            // O_EXCL claims the name: of two processes trying the same one, a single one makes the
            // file.
            const int fd = openat(can->info, info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                  S_IRUSR | S_IWUSR);
            if (fd < 0) {
                error = errno;
                continue;
            }
            const bool written = WriteAll(fd, text);
            error = written ? 0 : errno;
            close(fd);
            if (written && MoveNoReplace(parent, name, can->files, candidate)) {
                moved = true;
                trashFolder = Shown(can->folder);
                break;
            }
            // Taken before unlinkat can change errno. The info file goes again, so that a failed
            // move leaves no record of a file that is not there.
            error = written ? errno : error;
            unlinkat(can->info, info.c_str(), 0);
        }
    }
    tree.CloseParent(parent);
    if (!moved && problem.IsEmpty())
        problem = error == EEXIST ? CString(u"no free name in the trash") : FormatSystemError(error);
    return moved;
}

bool CTrash::Prepare(const CString& folder, CString& trashFolder, CString& problem)
{
    const std::string bytes = folder.ToFileName();
    struct stat st {};
    if (stat(bytes.c_str(), &st) != 0) {
        problem = FormatSystemError(errno);
        return false;
    }
    // Makes the trash folders now if they are missing; the outcome is remembered by device, so a
    // later Move there meets the same answer.
    const Can* can = CanFor(st.st_dev, bytes, problem);
    if (can)
        trashFolder = Shown(can->folder);
    return can != nullptr;
}

CTrash::Can* CTrash::CanFor(uint64_t device, const std::string& folder, CString& problem)
{
    for (const std::unique_ptr<Can>& can : m_cans) {
        if (can->device == device)
            return can.get();
    }
    // A refused volume is not tried again; m_refused and m_refusals match by index and must grow
    // together.
    for (size_t k = 0; k < m_refused.size(); ++k) {
        if (m_refused[k] == device) {
            problem = m_refusals[k];
            return nullptr;
        }
    }
    dev_t home = 0;
    const std::string dataHome = m_environment.dataHome.ToFileName();
    // The Trash folder may not exist yet, so the nearest folder above it decides the device. If
    // the home trash then fails to open, the volume's own trash is not tried instead.
    const bool atHome = !dataHome.empty() && DeviceOfNearest(dataHome + "/Trash", home) && home == device;
    std::unique_ptr<Can> can = atHome ? OpenHomeCan(problem) : OpenVolumeCan(device, folder, problem);
    if (!can) {
        m_refused.push_back(device);
        m_refusals.push_back(problem);
        return nullptr;
    }
    m_cans.push_back(std::move(can));
    // The pointer stays good as m_cans grows, because each Can is held by its own unique_ptr.
    return m_cans.back().get();
}

std::unique_ptr<CTrash::Can> CTrash::OpenHomeCan(CString& problem) const
{
    auto can = std::make_unique<Can>();
    const std::string dataHome = m_environment.dataHome.ToFileName();
    can->folder = dataHome + "/Trash";
    const int made = CreateDirectoryWithParents(m_environment.dataHome);
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS) {
        problem = FolderProblem(can->folder, GetLastError());
        return nullptr;
    }
    const int at = open(dataHome.c_str(), kFolderFlags & ~O_NOFOLLOW);
    if (at < 0) {
        problem = FolderProblem(can->folder, errno);
        return nullptr;
    }
    const int trash = OpenOwnFolder(at, "Trash", &m_environment.uid);
    const int trashError = errno;
    close(at);
    struct stat st {};
    if (trash < 0 || fstat(trash, &st) != 0) {
        if (trash >= 0)
            close(trash);
        problem = FolderProblem(can->folder, trashError);
        return nullptr;
    }
    // Must come before OpenParts, which compares files/ with it and closes trash. topdir stays
    // empty, which tells Move to record absolute paths.
    can->device = st.st_dev;
    return can->OpenParts(trash, problem) ? std::move(can) : nullptr;
}

std::unique_ptr<CTrash::Can> CTrash::OpenVolumeCan(uint64_t device, const std::string& folder, CString& problem) const
{
    auto can = std::make_unique<Can>();
    can->device = device;
    can->topdir = TopFolderOf(static_cast<dev_t>(device), folder);
    const int top = open(can->topdir.c_str(), kFolderFlags & ~O_NOFOLLOW);
    if (top < 0) {
        problem = FolderProblem(can->topdir, errno);
        return nullptr;
    }
    const std::string uid = std::to_string(m_environment.uid);
    int trash = -1;
    // A shared .Trash serves only when an administrator made it so: a real folder with the sticky bit.
    struct stat shared {};
    // The look does not follow links, so a link named .Trash fails the folder test; kFolderFlags
    // refuses one put there afterwards.
    if (fstatat(top, ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX)) {
        const int sharedFd = openat(top, ".Trash", kFolderFlags);
        if (sharedFd >= 0) {
            // Each user has a folder named by uid inside the shared one: uid 1000 on "/mnt/usb"
            // gives "/mnt/usb/.Trash/1000".
            trash = OpenOwnFolder(sharedFd, uid.c_str(), &m_environment.uid);
            close(sharedFd);
            can->folder = JoinPath(can->topdir, ".Trash/" + uid);
        }
    }
    // Reached with no fit shared folder, or when the user's folder in it could not be had; then
    // "/mnt/usb/.Trash-1000" is tried, and can->folder is set to that path.
    if (trash < 0) {
        const std::string own = ".Trash-" + uid;
        can->folder = JoinPath(can->topdir, own);
        trash = OpenOwnFolder(top, own.c_str(), &m_environment.uid);
    }
    const int error = errno;
    close(top);
    if (trash < 0) {
        problem = FolderProblem(can->folder, error);
        return nullptr;
    }
    return can->OpenParts(trash, problem) ? std::move(can) : nullptr;
}

std::string EscapeTrashPath(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                           std::string_view("-_.!~*'()/").find(c) != std::string_view::npos;
        if (plain) {
            escaped += c;
        } else {
            // Byte 0xC3 becomes "%C3" and a space "%20". The percent sign is escaped as well, so
            // the text can be turned back.
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 15];
        }
    }
    return escaped;
}
