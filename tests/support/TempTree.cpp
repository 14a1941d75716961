/*
 * Gives a test its own temporary folder and makes, changes, reads and removes entries in it by
 * paths relative to that root. Path() turns each relative name into a full one for the other
 * methods. The steps that set up a tree throw through Check() when they fail, while the destructor
 * removes the whole root and ignores errors.
 */
#include "tests/support/TempTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

void Check(bool ok, const std::string& what)
{
    if (!ok)
        throw std::runtime_error("TempTree: " + what);
}

}  // namespace

TempTree::TempTree()
{
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarvik-test-XXXXXX";
    Check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    m_root = pattern;
}

TempTree::~TempTree()
{
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
}

std::string TempTree::Path(std::string_view relative) const
{
    return relative.empty() ? m_root : m_root + "/" + std::string(relative);
}

void TempTree::Folder(std::string_view relative) const
{
    std::error_code error;
    fs::create_directories(Path(relative), error);
    Check(!error, "folder " + std::string(relative));
}

void TempTree::File(std::string_view relative, std::string_view content) const
{
    const std::string path = Path(relative);
    // Missing parent folders are made here, so File() needs no Folder() call before it; Link() and
    // Fifo() do need their parent to exist.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    Check(out.good(), "file " + std::string(relative));
}

void TempTree::Link(std::string_view relative, std::string_view target) const
{
    Check(::symlink(std::string(target).c_str(), Path(relative).c_str()) == 0, "link " + std::string(relative));
}

void TempTree::Fifo(std::string_view relative) const
{
    Check(::mkfifo(Path(relative).c_str(), 0644) == 0, "fifo " + std::string(relative));
}

void TempTree::SetModified(std::string_view relative, int64_t seconds) const
{
    // The first entry is the access time and the second the modification time; both get the same
    // value. AT_SYMLINK_NOFOLLOW below makes a link's own times change, not its target's.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    Check(::utimensat(AT_FDCWD, Path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0, "times " + std::string(relative));
}

void TempTree::Remove(std::string_view relative) const
{
    std::error_code error;
    fs::remove_all(Path(relative), error);
    Check(!error, "remove " + std::string(relative));
}

std::string TempTree::Read(std::string_view relative) const
{
    std::ifstream in(Path(relative), std::ios::binary);
    Check(in.good(), "read " + std::string(relative));
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool TempTree::Exists(std::string_view relative) const
{
    // lstat() does not follow links, so a dangling link still exists here.
    struct stat st {};
    return ::lstat(Path(relative).c_str(), &st) == 0;
}

// The same size and seed give the same bytes, so a test can build the expected content again
// instead of keeping it.
std::string PatternContent(size_t size, unsigned seed)
{
    std::string content(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (char& c : content) {
        // The unsigned arithmetic wraps at 32 bits by design. Seed 0 starts at state 1, the first
        // step gives 1015568748, and its top byte is 60, the character '<'. The top byte is used
        // because the low bits of such a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return content;
}
