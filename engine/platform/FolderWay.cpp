/*
 * Keeps a stack of open folder descriptors below a tree's root and runs each operation on an entry
 * relative to the innermost one. A path is split into names, the held folders that are not on it
 * are closed, the missing rest is opened one name at a time, and an *at call then takes the last
 * name. The name list and the descriptor list grow and shrink together, so an index in either is a
 * depth. The root descriptor belongs to the tree and is not closed here.
 */
#include "engine/platform/FolderWay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/platform/FaultSeam.h"
#include "engine/platform/SystemError.h"

namespace {

// O_PATH needs no read permission on the folder, yet the descriptor still serves as the base of
// *at calls.
constexpr int kWayFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool Fail(int error)
{
    SetLastError(error);
    return false;
}

int FailFd(int error)
{
    SetLastError(error);
    return -1;
}

}  // namespace

bool CFolderWay::Split(const CString& relative, std::vector<std::string>& names)
{
    names.clear();
    const std::string bytes = relative.ToFileName();
    // c_str() would end the name at an embedded NUL, and the system would act on a different
    // entry.
    if (bytes.find('\0') != std::string::npos)
        return Fail(EINVAL);
    if (bytes.empty())
        return true;
    for (size_t start = 0;;) {
        const size_t slash = bytes.find('/', start);
        names.push_back(bytes.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (!IsPlainName(names.back()))
            return Fail(EINVAL);
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

void CFolderWay::Drop(size_t keep)
{
    while (m_fds.size() > keep) {
        close(m_fds.back());
        m_fds.pop_back();
        m_names.pop_back();
    }
}

// With a/b/c held and a/b/d wanted, two names agree, so only c is closed and only d is opened.
// After a failure the folders opened so far stay held, and the next call can reuse them.
bool CFolderWay::Hold(const std::vector<std::string>& names, size_t count, int* made)
{
    size_t same = 0;
    while (same < count && same < m_names.size() && m_names[same] == names[same])
        ++same;
    Drop(same);
    for (size_t depth = same; depth < count; ++depth) {
        const int fd = OpenNext(names[depth], depth, made);
        if (fd < 0)
            return false;
        m_fds.push_back(fd);
        m_names.push_back(names[depth]);
    }
    return true;
}

int CFolderWay::OpenNext(const std::string& name, size_t depth, int* made)
{
    const int parent = Held();
    int fd = openat(parent, name.c_str(), kWayFlags);
    if (fd >= 0 || made == nullptr)
        return fd >= 0 ? fd : FailFd(errno);
    int error = errno;
    struct stat st {};
    // ENOTDIR comes for a plain file as well as for a link, so the entry itself is looked at: only
    // a link is removed, while a file stays and fails the call.
    if ((error == ELOOP || error == ENOTDIR) && fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
        // A link where a folder belongs is replaced, never followed.
        if (unlinkat(parent, name.c_str(), 0) != 0)
            return FailFd(errno);
        error = ENOENT;
    }
    if (error != ENOENT)
        return FailFd(error == ELOOP ? ENOTDIR : error);
    // The full path is put together only for the fault lookup; the system calls use the parent
    // descriptor and the name.
    CString path = m_tree.RootPath();
    for (size_t k = 0; k < depth; ++k)
        path += u"/" + CString::FromFileName(m_names[k]);
    path += u"/" + CString::FromFileName(name);
    if (const int injected = faults::Find(faults::Op::CreateFolder, path))
        return FailFd(injected);
    // EEXIST means that something appeared since the first open. The open below decides whether it
    // is a folder, and refuses a link.
    if (mkdirat(parent, name.c_str(), S_IRWXU | S_IRWXG | S_IRWXO) != 0 && errno != EEXIST)
        return FailFd(errno);
    ++*made;
    fd = openat(parent, name.c_str(), kWayFlags);
    if (fd < 0)
        SetLastError(errno == ELOOP ? ENOTDIR : errno);
    return fd;
}

// For "a/b/f" this holds a and b, returns b's descriptor and sets the name to "f"; for "f" alone
// it returns the root's descriptor. The empty path fails, since the root has no name inside its
// own tree.
int CFolderWay::Reach(const CString& relative, std::string& name)
{
    if (!Split(relative, m_scratch))
        return -1;
    if (m_scratch.empty())
        return FailFd(EINVAL);
    if (!Hold(m_scratch, m_scratch.size() - 1, nullptr))
        return -1;
    name = std::move(m_scratch.back());
    return Held();
}

bool CFolderWay::Build(const CString& relative, int& made)
{
    made = 0;
    return Split(relative, m_scratch) && Hold(m_scratch, m_scratch.size(), &made);
}

bool CFolderWay::Describe(const CString& relative, EntryStatus& status)
{
    std::string name;
    const int folder = Reach(relative, name);
    return folder >= 0 && DescribeAt(folder, name.c_str(), status);
}

bool CFolderWay::ReadLink(const CString& relative, CString& target)
{
    std::string name;
    const int folder = Reach(relative, name);
    return folder >= 0 && ReadLinkAt(folder, name.c_str(), target);
}

bool CFolderWay::MakeLink(const CString& target, const CString& relative, int64_t seconds, int64_t nanoseconds)
{
    std::string name;
    const int folder = Reach(relative, name);
    return folder >= 0 && MakeLinkAt(folder, name.c_str(), target, seconds, nanoseconds);
}

bool CFolderWay::Replace(const CString& from, const CString& to)
{
    // With `to` as "a/x", `from` must begin with "a/" and have no further slash: "a/y" passes,
    // "a/y/z" gives EXDEV.
    const int slash = to.ReverseFind(u'/');
    if (from.Left(slash + 1) != to.Left(slash + 1) || from.Find(u'/', slash + 1) >= 0)
        return Fail(EXDEV);
    std::string fromName, toName;
    const int folder = Reach(to, toName);
    // Both paths have the same folder part, so the second Reach closes nothing and gives the same
    // descriptor again.
    return folder >= 0 && Reach(from, fromName) == folder &&
           (renameat(folder, fromName.c_str(), folder, toName.c_str()) == 0 || Fail(errno));
}

bool CFolderWay::Remove(const CString& relative)
{
    std::string name;
    const int folder = Reach(relative, name);
    // Without AT_REMOVEDIR in the flags, unlinkat refuses a folder.
    return folder >= 0 && (unlinkat(folder, name.c_str(), 0) == 0 || Fail(errno));
}
