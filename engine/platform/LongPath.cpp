#include "engine/platform/LongPath.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>

#include "engine/platform/SystemError.h"
#include "engine/platform/SystemPath.h"

namespace {

// The longest text handed to one call (PATH_MAX counts the NUL).
constexpr size_t kPieceMax = PATH_MAX - 1;

// "a//b" and "a/./b" name the same as "a/b"; a piece after the first must
// never begin with a separator, or it would be taken from the root.
void CollapseSeparators(std::string& bytes)
{
    size_t out = 0;
    for (size_t in = 0; in < bytes.size(); ++in) {
        if (bytes[in] == '/' && out > 0 && bytes[out - 1] == '/')
            continue;
        bytes[out++] = bytes[in];
    }
    bytes.resize(out);
}

bool Fail(int error)
{
    errno = error;
    SetLastError(error);
    return false;
}

}  // namespace

CLongPath::CLongPath() : m_nFolder(AT_FDCWD) {}

CLongPath::~CLongPath() { CloseFolder(); }

void CLongPath::CloseFolder()
{
    if (m_nFolder >= 0)
        ::close(m_nFolder);
    m_nFolder = AT_FDCWD;
}

bool CLongPath::Open(const CString& path)
{
    std::string bytes;
    if (!ToSystemPath(path, bytes))
        return Fail(ENOENT);
    return OpenBytes(std::move(bytes));
}

bool CLongPath::OpenBytes(std::string bytes)
{
    CloseFolder();
    m_strBytes = std::move(bytes);
    m_nNameStart = 0;
    if (m_strBytes.size() <= kPieceMax)
        return true;

    CollapseSeparators(m_strBytes);
    if (m_strBytes.back() == '/')
        m_strBytes += '.';  // the folder itself
    const size_t folderEnd = m_strBytes.rfind('/');
    size_t start = 0;
    while (start < folderEnd) {
        size_t end = folderEnd;
        if (end - start > kPieceMax) {
            end = m_strBytes.rfind('/', start + kPieceMax);
            if (end == std::string::npos || end <= start)
                return Fail(ENAMETOOLONG);  // one name longer than any path
        }
        const std::string piece = m_strBytes.substr(start, end - start);
        const int next = ::openat(m_nFolder, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0) {
            const int error = errno;
            CloseFolder();
            return Fail(error);
        }
        CloseFolder();
        m_nFolder = next;
        start = end + 1;
    }
    m_nNameStart = folderEnd + 1;
    return true;
}
