/*
 * Builds a chain of equally named nested folders and works in it through directory descriptors,
 * one entry name per call, so no call gets the chain's whole path. The constructor makes each
 * level and steps into it. File() reaches its level again from the base through OpenLevel(), and
 * the destructor walks to the bottom and removes the levels on its way back up. Failures throw
 * through Check(), except in the destructor, which uses TryDescend() and gives up quietly.
 */
#include "tests/support/DeepChain.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace {

void Check(bool ok, const std::string& what)
{
    if (!ok)
        throw std::runtime_error("DeepChain: " + what);
}

// Replaces `fd` by a descriptor of its entry `name`; false (fd < 0) when it cannot be opened.
bool TryDescend(int& fd, const std::string& name)
{
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
    return fd >= 0;
}

void Descend(int& fd, const std::string& name) { Check(TryDescend(fd, name), "open " + name); }

// Removes everything in the folder (what lies below it is small: the
// chain's own levels are gone by then).
void RemoveAllIn(int fd)
{
    // closedir() also closes the descriptor it was given, so the stream gets a duplicate; `fd` is
    // still needed for the openat() and unlinkat() calls below.
    DIR* dir = ::fdopendir(::dup(fd));
    if (dir == nullptr)
        return;
    // The names are collected first, since removing entries while readdir() runs leaves open what
    // it returns next.
    std::vector<std::pair<std::string, bool>> entries;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            entries.emplace_back(name, entry->d_type == DT_DIR);
    }
    ::closedir(dir);
    for (const auto& [name, folder] : entries) {
        if (folder) {
            const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                RemoveAllIn(sub);
                ::close(sub);
            }
        }
        ::unlinkat(fd, name.c_str(), folder ? AT_REMOVEDIR : 0);
    }
}

}  // namespace

DeepChain::DeepChain(std::string base, int depth, std::string name)
    : m_base(std::move(base)), m_nDepth(depth), m_name(std::move(name))
{
    int fd = ::open(m_base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Check(fd >= 0, "open base");
    for (int level = 0; level < m_nDepth; ++level) {
        Check(::mkdirat(fd, m_name.c_str(), 0755) == 0, "mkdir");
        Descend(fd, m_name);
    }
    ::close(fd);
}

DeepChain::~DeepChain()
{
    int fd = ::open(m_base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int level = 0;
    while (fd >= 0 && level < m_nDepth && TryDescend(fd, m_name))
        ++level;
    // With depth 2: empty level 2, step up, remove it from level 1, then do the same for level 1
    // from the base. AT_REMOVEDIR refuses a folder that still has entries, so emptying comes
    // first.
    for (; fd >= 0 && level > 0; --level) {
        RemoveAllIn(fd);
        if (!TryDescend(fd, ".."))
            return;
        ::unlinkat(fd, m_name.c_str(), AT_REMOVEDIR);
    }
    if (fd >= 0)
        ::close(fd);
}

std::string DeepChain::Path(int level) const
{
    std::string path = m_base;
    for (int k = 0; k < level; ++k)
        path += "/" + m_name;
    return path;
}

// The caller owns the returned descriptor and must close it.
int DeepChain::OpenLevel(int level) const
{
    int fd = ::open(m_base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Check(fd >= 0, "open base");
    for (int k = 0; k < level; ++k)
        Descend(fd, m_name);
    return fd;
}

void DeepChain::File(int level, std::string_view name, std::string_view content) const
{
    const int folder = OpenLevel(level);
    const int fd = ::openat(folder, std::string(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(folder);
    Check(fd >= 0, "create file");
    // A short write counts as a failure too.
    const bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::close(fd);
    Check(written, "write file");
}
