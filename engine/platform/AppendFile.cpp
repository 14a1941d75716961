/*
 * Writes straight to a file descriptor, which the object owns and closes; -1 means closed, so
 * Close can be called repeatedly.
 */
#include "engine/platform/AppendFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "engine/platform/SystemError.h"
#include "engine/platform/SystemPath.h"

CAppendFile::~CAppendFile() { Close(); }

bool CAppendFile::Create(const CString& path)
{
    Close();
    std::string bytes;
    if (!ToSystemPath(path, bytes))
        return false;
    m_fd = ::open(bytes.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (m_fd >= 0)
        return true;
    SetLastError(errno);
    return false;
}

bool CAppendFile::Append(std::string_view bytes)
{
    // A write may take only part of the bytes or be interrupted by a signal; the loop goes on with
    // the rest.
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of 0 sets no errno, so it is reported as a full disk.
            SetLastError(written < 0 ? errno : ENOSPC);
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

void CAppendFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
