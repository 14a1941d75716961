/*
 * Reaches entries below an open root folder with the *at system calls, so the kernel is not handed
 * a whole path to resolve. To act on an entry, a call splits its path into the descriptor of the
 * parent folder and a last name; CParent gets the pair from OpenParent and gives the descriptor
 * back through CloseParent. The parent is found by walking down from m_fd or, when folders are
 * kept open, by reusing m_way, which even const calls change. The file class borrows a parent just
 * long enough to open its own descriptor, then works through that until Finish or Close.
 */
#include "engine/platform/RootedFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "engine/platform/EntryKindOfMode.h"
#include "engine/platform/FaultSeam.h"
#include "engine/platform/SystemError.h"

namespace {

// Set-user-ID and set-group-ID bits are left out: a mode of 04755 is carried as 0755.
constexpr uint32_t kCarriedBits = S_ISVTX | S_IRWXU | S_IRWXG | S_IRWXO;
constexpr int kWayFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool Fail(int error)
{
    SetLastError(error);
    return false;
}

// Reads errno, so it must come right after the failing call; a return value is worked out before a
// local CParent closes its folder.
bool Fail() { return Fail(errno); }

bool IsPlainName(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

// The parent's descriptor for one call, closed when the call ends.
class CParent {
public:
    CParent(const CRootedFolder& tree, const CString& relative, bool walk = false)
        : m_tree(tree), m_fd(tree.OpenParent(relative, m_name, walk))
    {
    }
    ~CParent() { m_tree.CloseParent(m_fd); }
    CParent(const CParent&) = delete;
    CParent& operator=(const CParent&) = delete;
    bool Ok() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    const char* Name() const { return m_name.c_str(); }

private:
    const CRootedFolder& m_tree;
    std::string m_name;
    // Declared after m_name, because opening the parent fills m_name and members are initialised
    // in the order of declaration.
    int m_fd;
};

std::string_view ParentOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

}  // namespace

CRootedFolder::~CRootedFolder()
{
    KeepOnly(0);
    if (m_fd >= 0)
        close(m_fd);
}

bool CRootedFolder::Open(const CString& root)
{
    const std::string bytes = root.ToFileName();
    if (bytes.find('\0') != std::string::npos)
        return Fail(EINVAL);
    // Not O_PATH: flock and syncfs refuse such a descriptor.
    m_fd = open(bytes.empty() ? "/" : bytes.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return Fail();
    m_strRoot = root;
    return true;
}

bool CRootedFolder::OpenSame(const CRootedFolder& other)
{
    // The duplicate shares the open file description, so a lock taken through one tree is held by
    // both; the kept folders are not shared.
    m_fd = fcntl(other.m_fd, F_DUPFD_CLOEXEC, 0);
    if (m_fd < 0)
        return Fail();
    m_strRoot = other.m_strRoot;
    return true;
}

bool CRootedFolder::TryLock() { return flock(m_fd, LOCK_EX | LOCK_NB) == 0 || Fail(); }

bool CRootedFolder::FlushFileSystem() const { return syncfs(m_fd) == 0 || Fail(); }

int CRootedFolder::OpenParent(const CString& relative, std::string& name, bool walk) const
{
    const std::string bytes = relative.ToFileName();
    if (bytes.find('\0') != std::string::npos) {
        SetLastError(EINVAL);
        return -1;
    }
    return m_bKeepWay && !walk ? OpenParentKept(bytes, name) : OpenParentWalking(bytes, name);
}

// Opens one folder at a time and closes the one before it. For "a/b/c" it opens a, opens b from
// it, closes a, and returns b with the name "c"; for "c" it returns m_fd itself, which the caller
// must not close.
int CRootedFolder::OpenParentWalking(const std::string& bytes, std::string& name) const
{
    int folder = m_fd;
    size_t start = 0;
    for (;;) {
        const size_t slash = bytes.find('/', start);
        std::string part = bytes.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!IsPlainName(part)) {
            if (folder != m_fd)
                close(folder);
            SetLastError(EINVAL);
            return -1;
        }
        if (slash == std::string::npos) {
            name = std::move(part);
            return folder;
        }
        const int next = openat(folder, part.c_str(), kWayFlags);
        const int error = errno;
        if (folder != m_fd)
            close(folder);
        if (next < 0) {
            SetLastError(error);
            return -1;
        }
        folder = next;
        start = slash + 1;
    }
}

// The kept folders that the path shares are used as they are; only the
// rest of its way is opened.
int CRootedFolder::OpenParentKept(const std::string& bytes, std::string& name) const
{
    // The whole path is checked before m_way is touched, so a refused path leaves the kept folders
    // as they were. The views point into bytes.
    std::vector<std::string_view> names;
    for (size_t start = 0;;) {
        const size_t slash = bytes.find('/', start);
        names.push_back(std::string_view(bytes).substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (!IsPlainName(names.back())) {
            SetLastError(EINVAL);
            return -1;
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    size_t shared = 0;
    // The last name is the entry and not part of the way, hence shared + 1. With a, b, c kept and
    // "a/b/x" asked for, shared ends at 2: c is closed and nothing needs opening.
    while (shared < m_way.size() && shared + 1 < names.size() && m_way[shared].name == names[shared])
        ++shared;
    // Closed levels are always the top ones: a way that lost its deepest kept folder is opened again.
    KeepOnly(shared > 0 && m_way[shared - 1].fd < 0 ? 0 : shared);
    for (size_t level = m_way.size(); level + 1 < names.size(); ++level) {
        const int base = m_way.empty() ? m_fd : m_way.back().fd;
        const int next = openat(base, std::string(names[level]).c_str(), kWayFlags);
        if (next < 0) {
            SetLastError(errno);
            return -1;
        }
        m_way.push_back({std::string(names[level]), next});
        // The next openat needs just the deepest folder, so the topmost open one is given up: the
        // 257th level closes level 0 and m_nFirstOpen becomes 1.
        if (m_way.size() - m_nFirstOpen > KEPT_FOLDERS_MAX) {
            close(m_way[m_nFirstOpen].fd);
            m_way[m_nFirstOpen++].fd = -1;
        }
    }
    name = std::string(names.back());
    return m_way.empty() ? m_fd : m_way.back().fd;
}

void CRootedFolder::KeepOnly(size_t levels) const
{
    while (m_way.size() > levels) {
        if (m_way.back().fd >= 0)
            close(m_way.back().fd);
        m_way.pop_back();
    }
    // Keeps m_nFirstOpen within the list; past its end, the unsigned count of open levels in
    // OpenParentKept would wrap round.
    m_nFirstOpen = std::min(m_nFirstOpen, m_way.size());
}

void CRootedFolder::CloseParent(int folder) const
{
    // A kept parent is known by being the deepest level, so it must be given back before another
    // lookup changes m_way.
    const bool kept = !m_way.empty() && folder == m_way.back().fd;
    if (folder >= 0 && folder != m_fd && !kept)
        close(folder);
}

bool CRootedFolder::Describe(const CString& relative, EntryStatus& status) const
{
    const CParent parent(*this, relative);
    struct stat st {};
    if (!parent.Ok())
        return false;
    if (fstatat(parent.Fd(), parent.Name(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Fail();
    status.kind = EntryKindOfMode(st.st_mode);
    status.size = status.kind == EntryKind::Folder ? 0 : static_cast<uint64_t>(st.st_size);
    status.modifiedSeconds = st.st_mtim.tv_sec;
    status.modifiedNanoseconds = st.st_mtim.tv_nsec;
    status.permissions = st.st_mode & kCarriedBits;
    return true;
}

bool CRootedFolder::ReadLink(const CString& relative, CString& target) const
{
    const CParent parent(*this, relative);
    if (!parent.Ok())
        return false;
    std::string text(256, '\0');
    for (;;) {
        // readlinkat cuts a long target without an error, so a full buffer may hide more: a target
        // of 256 bytes fills the first buffer and is read again into 512.
        const ssize_t got = readlinkat(parent.Fd(), parent.Name(), text.data(), text.size());
        if (got < 0)
            return Fail();
        if (static_cast<size_t>(got) < text.size()) {
            text.resize(static_cast<size_t>(got));
            target = CString::FromFileName(text);
            return true;
        }
        text.resize(text.size() * 2);
    }
}

int CRootedFolder::OpenFolder(const CString& relative) const
{
    if (relative.IsEmpty()) {  // the root itself
        // Opening "." gives a read position of its own, which a duplicate of m_fd would share.
        const int fd = openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            SetLastError(errno);
        return fd;
    }
    const CParent parent(*this, relative);
    if (!parent.Ok())
        return -1;
    const int fd = openat(parent.Fd(), parent.Name(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        SetLastError(errno);
    return fd;
}

bool CRootedFolder::List(const CString& relative, std::vector<CString>& names) const
{
    const int fd = OpenFolder(relative);
    if (fd < 0)
        return false;
    // Once fdopendir succeeds the stream owns fd and closedir closes it; when it fails, fd is
    // still ours to close.
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(fdopendir(fd), closedir);
    if (!listing) {
        close(fd);
        return Fail();
    }
    names.clear();
    // readdir returns null at the end and on failure alike; errno tells them apart.
    errno = 0;
    while (const dirent* entry = readdir(listing.get())) {
        if (IsPlainName(entry->d_name))
            names.push_back(CString::FromFileName(entry->d_name));
    }
    return errno == 0 || Fail();
}

bool CRootedFolder::MakeFolder(const CString& relative) const
{
    const CParent parent(*this, relative);
    return parent.Ok() && (mkdirat(parent.Fd(), parent.Name(), S_IRWXU) == 0 || Fail());
}

bool CRootedFolder::MakeFolders(const CString& relative, int& made) const
{
    made = 0;
    // Takes each prefix in turn, outermost first: for "a/b/c" end stops at 1, 3 and 5, giving "a",
    // "a/b" and "a/b/c". An empty path makes nothing and succeeds.
    for (int end = 0; end < relative.GetLength(); ++end) {
        end = relative.Find(u'/', end);
        if (end < 0)
            end = relative.GetLength();
        const CString folder = relative.Left(end);
        EntryStatus status;
        const bool exists = Describe(folder, status);
        if (exists && status.kind == EntryKind::Folder)
            continue;
        if (!exists && GetLastError() != ENOENT)
            return false;
        if (exists && status.kind != EntryKind::Link)
            return Fail(ENOTDIR);
        if (exists && !Remove(folder, false))
            return false;
        if (const int injected = faults::Find(faults::Op::CreateFolder, m_strRoot + u"/" + folder))
            return Fail(injected);
        if (!MakeFolder(folder))
            return false;
        // Below a folder just made nothing exists yet, so the count covers an unbroken run at the
        // inner end: with "a" present, "a/b/c" gives 2.
        ++made;
    }
    return true;
}

bool CRootedFolder::SetFolderPermissions(const CString& relative, uint32_t permissions) const
{
    const int fd = OpenFolder(relative);
    if (fd < 0)
        return false;
    const bool done = fchmod(fd, permissions & kCarriedBits) == 0;
    const int error = errno;
    close(fd);
    return done || Fail(error);
}

bool CRootedFolder::SetFilePermissions(const CString& relative, uint32_t permissions) const
{
    const CParent parent(*this, relative);
    if (!parent.Ok())
        return false;
    // The entry itself, held by a descriptor that no rename can redirect; the
    // change goes through the descriptor's own name in /proc.
    const int fd = openat(parent.Fd(), parent.Name(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return Fail();
    struct stat st {};
    // A link opens as itself with these flags, so the type has to be looked at here. fchmod takes
    // no O_PATH descriptor, which is why chmod goes by path below.
    int error = fstat(fd, &st) != 0 ? errno : (S_ISREG(st.st_mode) ? 0 : EINVAL);
    if (error == 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        error = chmod(self.c_str(), permissions & kCarriedBits) == 0 ? 0 : errno;
    }
    close(fd);
    return error == 0 || Fail(error);
}

bool CRootedFolder::MakeLink(const CString& target, const CString& relative, int64_t seconds,
                             int64_t nanoseconds) const
{
    const std::string text = target.ToFileName();
    if (text.find('\0') != std::string::npos)
        return Fail(ENOENT);
    const CParent parent(*this, relative);
    if (!parent.Ok())
        return false;
    if (symlinkat(text.c_str(), parent.Fd(), parent.Name()) != 0)
        return Fail();
    // UTIME_OMIT leaves the access time alone, and AT_SYMLINK_NOFOLLOW sets the time on the link,
    // not on its target.
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
    return utimensat(parent.Fd(), parent.Name(), times, AT_SYMLINK_NOFOLLOW) == 0 || Fail();
}

bool CRootedFolder::Rename(const CString& from, const CString& to, bool replace) const
{
    // One kept way serves one parent: the other one, when it differs, is opened by itself.
    const CParent destination(*this, to);
    // Looking up a different parent the kept way could close the destination's folder while it is
    // still in use. Moving "a/x" to "b/y" keeps b and walks to a; "a/x" to "a/y" uses a for both.
    const CParent source(*this, from, ParentOf(from.ToFileName()) != ParentOf(to.ToFileName()));
    if (!source.Ok() || !destination.Ok())
        return false;
    // RENAME_NOREPLACE lets the kernel check and move in one step, so no entry can appear at the
    // target in between.
    return renameat2(source.Fd(), source.Name(), destination.Fd(), destination.Name(),
                     replace ? 0 : RENAME_NOREPLACE) == 0 ||
           Fail();
}

bool CRootedFolder::Remove(const CString& relative, bool folder) const
{
    const CParent parent(*this, relative);
    return parent.Ok() && (unlinkat(parent.Fd(), parent.Name(), folder ? AT_REMOVEDIR : 0) == 0 || Fail());
}

bool CRootedFile::OpenRead(const CRootedFolder& tree, const CString& relative)
{
    return OpenAt(tree, relative, O_RDONLY);
}

bool CRootedFile::Create(const CRootedFolder& tree, const CString& relative)
{
    // A new file starts readable and writable by its owner at most, until Finish sets its bits.
    return OpenAt(tree, relative, O_WRONLY | O_CREAT | O_TRUNC);
}

bool CRootedFile::OpenAt(const CRootedFolder& tree, const CString& relative, int flags)
{
    Close();
    std::string name;
    const int folder = tree.OpenParent(relative, name);
    if (folder < 0)
        return false;
    // O_NONBLOCK keeps the open of a FIFO without a partner from waiting; the type is checked
    // afterwards.
    m_fd = openat(folder, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR);
    const int error = errno;
    tree.CloseParent(folder);
    if (m_fd < 0)
        return Fail(error);
    struct stat st {};
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int reason = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        Close();
        return Fail(reason);
    }
    return true;
}

bool CRootedFile::Read(void* buffer, size_t count, size_t& got)
{
    got = 0;
    while (got < count) {
        const ssize_t n = read(m_fd, static_cast<char*>(buffer) + got, count - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fail();
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool CRootedFile::Write(const void* buffer, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = write(m_fd, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fail();
        done += static_cast<size_t>(n);
    }
    return true;
}

bool CRootedFile::Finish(uint32_t permissions, int64_t seconds, int64_t nanoseconds)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
    // Has to follow the last Write, which would move the last-write time on again.
    bool done = fchmod(m_fd, permissions & kCarriedBits) == 0 && futimens(m_fd, times) == 0;
    int error = errno;
    // close can report a write error that came late; it counts unless an earlier step has failed
    // already.
    if (close(m_fd) != 0 && done) {
        done = false;
        error = errno;
    }
    // Linux frees the descriptor even when close fails, and its number may soon be another file's.
    m_fd = -1;
    return done || Fail(error);
}

void CRootedFile::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}
