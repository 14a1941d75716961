/*
 * Opens, reads, writes and closes regular files through one descriptor and one 64 KB buffer, and
 * keeps a process-wide table of the files held open. The Open calls first drop what the object
 * held, then pass through OpenAt, which opens the name, and Hold, which checks the descriptor and
 * claims the file's share. Read and Write use the buffer or go on to ReadFromSystem and
 * WriteToSystem, where injected faults strike. Close and Abort both end in Release, which gives
 * the share back; only Close writes out what is still buffered.
 */
#include "engine/platform/CFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>
#include <utility>

#include "engine/platform/FaultSeam.h"
#include "engine/platform/RootedFolder.h"
#include "engine/platform/SystemError.h"
#include "engine/platform/LongPath.h"

namespace {

constexpr size_t kBufferSize = 64 * 1024;

// The files this process holds open: readers share a file, a writer holds
// it alone. An open that would break that fails as a sharing violation would.
// Files are spread over shards, each with a lock and a short list that keeps
// its room, so that threads opening many files at once seldom meet.
class ShareTable {
public:
    // Two readers bring the count to 2, and a writer is then refused until both have released; a
    // writer's entry of -1 refuses readers and writers alike. Each success must be matched by one
    // Release with the same device and inode.
    bool Claim(uint64_t device, uint64_t inode, bool writing)
    {
        Shard& shard = ShardOf(device, inode);
        const std::lock_guard lock(shard.mutex);
        Held* held = shard.Find(device, inode);
        if (held == nullptr) {
            shard.held.push_back({device, inode, writing ? kWriter : 1});
            return true;
        }
        if (writing || held->count == kWriter)
            return false;
        ++held->count;
        return true;
    }
    void Release(uint64_t device, uint64_t inode)
    {
        Shard& shard = ShardOf(device, inode);
        const std::lock_guard lock(shard.mutex);
        Held* held = shard.Find(device, inode);
        // A writer's entry goes at once, a readers' entry only with its last reader: 2 becomes 1
        // and stays, 1 becomes 0 and goes. The list has no order to keep, so its last entry fills
        // the gap.
        if (held != nullptr && (held->count == kWriter || --held->count == 0)) {
            *held = shard.held.back();
            shard.held.pop_back();
        }
    }

private:
    static constexpr int kWriter = -1;  // else the number of readers
    static constexpr size_t kShards = 64;
    struct Held {
        uint64_t device;
        uint64_t inode;
        int count;
    };
    // The alignment keeps the locks of neighbouring shards out of one 64-byte block, so threads on
    // different shards do not slow each other.
    struct alignas(64) Shard {
        std::mutex mutex;
        std::vector<Held> held;
        // The caller must hold the shard's mutex, and the pointer is good only until the list next
        // changes.
        Held* Find(uint64_t device, uint64_t inode)
        {
            for (Held& h : held) {
                if (h.inode == inode && h.device == device)
                    return &h;
            }
            return nullptr;
        }
    };
    Shard& ShardOf(uint64_t device, uint64_t inode)
    {
        // The product wraps at 64 bits and carries differences in the low inode bits up to the
        // top. A shift by 58 leaves 0 to 63, so it must change together with kShards.
        return m_shards[(inode * 0x9E3779B97F4A7C15ull + device) >> 58];  // the top 6 bits
    }

    Shard m_shards[kShards];
};

ShareTable& Shares()
{
    // Built on first use, which the language makes thread-safe, and shared by every CFile in the
    // process.
    static ShareTable table;
    return table;
}

// Only regular files are opened: a FIFO would block, a device is not ours.
int RefusalFor(mode_t mode)
{
    if (S_ISREG(mode))
        return 0;
    if (S_ISLNK(mode))
        return ELOOP;  // seen only when links are not followed
    return S_ISDIR(mode) ? EISDIR : ENXIO;
}

constexpr unsigned kVersionMask = STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_MODE | STATX_BTIME;

FileVersion VersionOf(const struct statx& st)
{
    FileVersion version;
    version.size = st.stx_size;
    version.modifiedSeconds = st.stx_mtime.tv_sec;
    version.modifiedNanoseconds = st.stx_mtime.tv_nsec;
    version.changedSeconds = st.stx_ctime.tv_sec;
    version.changedNanoseconds = st.stx_ctime.tv_nsec;
    // Drops the file type and the set-user and set-group bits: 0104755 becomes 0755. The timed
    // Close applies the same mask.
    version.permissions = st.stx_mode & (S_ISVTX | S_IRWXU | S_IRWXG | S_IRWXO);
    // Asking for the birth time does not mean getting it; the returned mask tells whether the
    // field was filled.
    const bool born = (st.stx_mask & STATX_BTIME) != 0;
    version.createdSeconds = born ? st.stx_btime.tv_sec : 0;
    version.createdNanoseconds = born ? st.stx_btime.tv_nsec : 0;
    return version;
}

// Takes the error by value, so a caller can pass errno directly, and returns false so that it can
// end with one statement.
bool Fail(int error)
{
    SetLastError(error);
    return false;
}

}  // namespace

int64_t FileClockNow()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // 1 second and 500,000,000 nanoseconds give 1,500,000,000.
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

CFileException::CFileException(int error, const CString& path)
    : std::runtime_error("file error " + std::to_string(error) + " on " + path.ToFileName()),
      m_nError(error),
      m_strPath(path)
{
}

CFile::CFile() = default;

// Bytes that Write left in the buffer are dropped here, not written.
CFile::~CFile() { Abort(); }

bool CFile::Open(const CString& path, unsigned flags)
{
    // Comes first, so the object ends up closed when the new open fails, and its old share cannot
    // refuse reopening the same file.
    Abort();
    CLongPath at;
    return at.Open(path) && OpenAt(at.Folder(), at.Name(), path, flags);
}

bool CFile::Open(const CRootedFolder& tree, const CString& relative, const CString& path, unsigned flags)
{
    Abort();
    std::string name;
    const int folder = tree.OpenParent(relative, name);
    if (folder < 0)
        return false;
    const bool opened = OpenAt(folder, name.c_str(), path, flags);
    // The parent folder is needed only to look up the name, so it is closed whether or not the
    // file opened.
    tree.CloseParent(folder);
    return opened;
}

bool CFile::OpenVersion(const CRootedFolder& tree, const CString& relative, const CString& path, FileVersion& version)
{
    Abort();
    std::string name;
    const int folder = tree.OpenParent(relative, name);
    if (folder < 0)
        return false;
    // The version comes from the descriptor just opened, so it describes that file even if the
    // name is replaced meanwhile.
    const bool opened = OpenAt(folder, name.c_str(), path, modeRead | modeNoFollow, &version);
    tree.CloseParent(folder);
    return opened;
}

bool CFile::OpenAt(int folder, const char* name, const CString& path, unsigned flags, FileVersion* version)
{
    if (const int error = faults::Find(faults::Op::Open, path))
        return Fail(error);

    const bool writing = (flags & modeWrite) != 0;
    // Exclusive creation needs all three flags; modeCreateNew without modeCreate does not ask for
    // it.
    const bool fresh = writing && (flags & modeCreate) && (flags & modeCreateNew);
    const int follow = (flags & modeNoFollow) ? AT_SYMLINK_NOFOLLOW : 0;
    // A write open may create the file, so what is there is checked first:
    // a device is never opened. A read open is checked on its descriptor;
    // an exclusive create opens nothing that stands there.
    if (writing && !fresh) {
        struct stat st {};
        // ENOENT is no failure here, because the open below creates the file. Any other error ends
        // the attempt.
        if (::fstatat(folder, name, &st, follow) == 0) {
            if (const int refusal = RefusalFor(st.st_mode))
                return Fail(refusal);
        } else if (errno != ENOENT) {
            return Fail(errno);
        }
    }

    // O_NONBLOCK: a FIFO swapped in since any check never blocks the open.
    const int openFlags = O_CLOEXEC | O_NOCTTY | (fresh ? O_EXCL : O_NONBLOCK) | (follow ? O_NOFOLLOW : 0) |
                          (writing ? O_WRONLY | O_CREAT : O_RDONLY);
    // There is no O_TRUNC: emptying is left to Hold, after the share is claimed. The process umask
    // narrows 0666.
    const int fd = ::openat(folder, name, openFlags, 0666);
    if (fd < 0)
        return Fail(errno);
    // Hold takes over the descriptor and has already closed it when it returns false.
    if (!Hold(fd, path, flags, version))
        return false;
    m_nBufferPos = m_nBufferEnd = 0;
    m_nSystemBytes = 0;
    m_nFaultAfter = 0;
    // The fault is looked up for the one direction this open allows, and m_nFaultAfter is the
    // number of bytes that pass before it strikes.
    m_nFaultError = faults::Find(writing ? faults::Op::Write : faults::Op::Read, path, &m_nFaultAfter);
    return true;
}

// The first error is kept in `refusal`, and each later step runs only while it is 0. Members are
// set only at the end, so a refused open leaves the object closed.
bool CFile::Hold(int fd, const CString& path, unsigned flags, FileVersion* version)
{
    const bool writing = (flags & modeWrite) != 0;
    struct statx st {};
    const unsigned mask = STATX_TYPE | STATX_INO | (version ? kVersionMask : 0);
    int refusal = ::statx(fd, "", AT_EMPTY_PATH, mask, &st) != 0 ? errno : RefusalFor(st.stx_mode);
    // O_NONBLOCK has no effect on a regular file's reads; a write open takes
    // blocking writes back all the same, for a medium's own driver.
    if (refusal == 0 && writing && !(flags & modeCreateNew) && ::fcntl(fd, F_SETFL, 0) != 0)
        refusal = errno;
    const uint64_t device = makedev(st.stx_dev_major, st.stx_dev_minor);
    if (refusal == 0 && !Shares().Claim(device, st.stx_ino, writing))
        refusal = EBUSY;
    // Emptied only once we know that nobody here holds the file. A file that
    // is empty already is left alone: on ext4 a truncation makes the close
    // flush the new content at once, which costs a new file dearly.
    if (refusal == 0 && writing && (flags & modeCreate) && st.stx_size != 0 && ::ftruncate(fd, 0) != 0) {
        refusal = errno;
        // The claim has succeeded by now, so it must be undone, or the file would stay busy for
        // the rest of the process.
        Shares().Release(device, st.stx_ino);
    }
    if (refusal != 0) {
        ::close(fd);
        return Fail(refusal);
    }
    if (version)
        *version = VersionOf(st);
    m_fd = fd;
    m_bWriting = writing;
    m_strPath = path;
    // Release finds the table entry by this pair, so it must be exactly what was claimed.
    m_nDevice = device;
    m_nInode = st.stx_ino;
    return true;
}

uint64_t CFile::GetLength() const
{
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

// Repeats short reads until `count` bytes are in or the file ends, so a smaller result means the
// end of the file.
size_t CFile::ReadFromSystem(void* buffer, size_t count, int64_t offset)
{
    faults::Note(faults::Op::Read);
    auto* out = static_cast<unsigned char*>(buffer);
    size_t got = 0;
    while (got < count) {
        size_t ask = count - got;
        if (m_nFaultError != 0) {
            // A read at the position is measured by bytes moved so far, one at an offset by its
            // place in the file. With a fault after 100 bytes, a 64-byte read at 80 is cut to 20,
            // and the next round throws at 100.
            const uint64_t at = offset < 0 ? m_nSystemBytes : static_cast<uint64_t>(offset) + got;
            if (at >= m_nFaultAfter)
                throw CFileException(m_nFaultError, m_strPath);
            ask = std::min<uint64_t>(ask, m_nFaultAfter - at);
        }
        const ssize_t n = offset < 0 ? ::read(m_fd, out + got, ask)
                                     : ::pread(m_fd, out + got, ask, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw CFileException(errno, m_strPath);
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
        if (offset < 0)
            m_nSystemBytes += static_cast<uint64_t>(n);
    }
    return got;
}

size_t CFile::Read(void* buffer, size_t count)
{
    if (m_fd < 0)
        throw CFileException(EBADF, m_strPath);
    auto* out = static_cast<unsigned char*>(buffer);
    // With 10 bytes left in the buffer and 100 wanted, 10 are copied here and the refill below
    // supplies the other 90, or fewer at the end of the file.
    size_t done = std::min(count, m_nBufferEnd - m_nBufferPos);
    if (done > 0) {
        std::memcpy(out, m_pBuffer.get() + m_nBufferPos, done);
        m_nBufferPos += done;
    }
    if (done == count)
        return done;
    if (count - done >= kBufferSize)
        return done + ReadFromSystem(out + done, count - done);
    if (!m_pBuffer)
        m_pBuffer = std::make_unique<unsigned char[]>(kBufferSize);
    // The buffer is used up at this point. If the read throws, both marks keep their values, so it
    // still counts as empty.
    m_nBufferEnd = ReadFromSystem(m_pBuffer.get(), kBufferSize);
    m_nBufferPos = std::min(count - done, m_nBufferEnd);
    std::memcpy(out + done, m_pBuffer.get(), m_nBufferPos);
    return done + m_nBufferPos;
}

void CFile::WriteToSystem(const void* buffer, size_t count)
{
    const auto* in = static_cast<const unsigned char*>(buffer);
    size_t put = 0;
    while (put < count) {
        size_t ask = count - put;
        if (m_nFaultError != 0) {
            if (m_nSystemBytes >= m_nFaultAfter)
                throw CFileException(m_nFaultError, m_strPath);
            ask = std::min<uint64_t>(ask, m_nFaultAfter - m_nSystemBytes);
        }
        const ssize_t n = ::write(m_fd, in + put, ask);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw CFileException(errno, m_strPath);
        }
        put += static_cast<size_t>(n);
        m_nSystemBytes += static_cast<uint64_t>(n);
    }
}

size_t CFile::TransferFrom(CFile& source, size_t count, bool& refused)
{
    // The system copies between the two descriptor positions, so bytes waiting in either buffer
    // would be passed over or put out of order.
    refused = m_fd < 0 || !m_bWriting || source.m_fd < 0 || m_nBufferPos != 0 ||
              source.m_nBufferPos != source.m_nBufferEnd || m_nFaultError != 0 || source.m_nFaultError != 0;
    size_t moved = 0;
    while (!refused && moved < count) {
        const ssize_t n = ::copy_file_range(source.m_fd, nullptr, m_fd, nullptr, count - moved, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            refused = true;
            break;
        }
        moved += static_cast<size_t>(n);
    }
    m_nSystemBytes += moved;
    source.m_nSystemBytes += moved;
    return moved;
}

size_t CFile::ReadDirect(void* buffer, size_t count)
{
    // Unread buffered bytes lie before the descriptor's position, and a direct read would skip
    // them.
    if (m_fd < 0 || m_nBufferPos != m_nBufferEnd)
        throw CFileException(EBADF, m_strPath);
    return ReadFromSystem(buffer, count);
}

size_t CFile::ReadAt(void* buffer, size_t count, uint64_t offset)
{
    if (m_fd < 0 || m_nBufferPos != m_nBufferEnd)
        throw CFileException(EBADF, m_strPath);
    // The offset must fit in int64_t, since a negative value means the current position.
    return ReadFromSystem(buffer, count, static_cast<int64_t>(offset));
}

void CFile::WriteDirect(const void* buffer, size_t count)
{
    // Pending bytes would reach the file after this block although they were written before it.
    if (m_fd < 0 || !m_bWriting || m_nBufferPos != 0)
        throw CFileException(EBADF, m_strPath);
    WriteToSystem(buffer, count);
}

void CFile::FlushWrites()
{
    if (m_nBufferPos == 0)
        return;
    // The position is cleared before writing, so after a failure a later flush cannot write the
    // same bytes twice.
    const size_t pending = std::exchange(m_nBufferPos, 0);
    WriteToSystem(m_pBuffer.get(), pending);
}

void CFile::Write(const void* buffer, size_t count)
{
    if (m_fd < 0 || !m_bWriting)
        throw CFileException(EBADF, m_strPath);
    if (count == 0)
        return;
    // With 65,000 bytes pending, 1,000 more would make 66,000, over the limit of 65,536: the
    // 65,000 are flushed and the 1,000 start the buffer again. A buffer filled exactly waits for
    // the next call.
    if (m_nBufferPos + count <= kBufferSize) {
        if (!m_pBuffer)
            m_pBuffer = std::make_unique<unsigned char[]>(kBufferSize);
        std::memcpy(m_pBuffer.get() + m_nBufferPos, buffer, count);
        m_nBufferPos += count;
        return;
    }
    FlushWrites();
    if (count >= kBufferSize) {
        WriteToSystem(buffer, count);
        return;
    }
    // The buffer exists here: a block smaller than it failed to fit, so earlier bytes must have
    // been pending.
    std::memcpy(m_pBuffer.get(), buffer, count);
    m_nBufferPos = count;
}

void CFile::Rewind()
{
    if (::lseek(m_fd, 0, SEEK_SET) != 0)
        throw CFileException(errno, m_strPath);
    m_nBufferPos = m_nBufferEnd = 0;
    // An injected fault counts its bytes from the start again.
    m_nSystemBytes = 0;
}

bool CFile::Describe(FileVersion& version) const
{
    struct statx st {};
    if (::statx(m_fd, "", AT_EMPTY_PATH, kVersionMask, &st) != 0)
        return Fail(errno);
    version = VersionOf(st);
    return true;
}

// The order matters: data goes out first, because a later write would change the modification time
// again. The final Close then finds nothing left to flush.
void CFile::Close(std::optional<uint32_t> permissions, int64_t seconds, int64_t nanoseconds)
{
    if (m_fd < 0)
        throw CFileException(EBADF, m_strPath);
    try {
        FlushWrites();
    } catch (...) {
        Abort();
        throw;
    }
    // UTIME_OMIT leaves the access time as it is.
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
    const bool permitted = !permissions || ::fchmod(m_fd, *permissions & (S_ISVTX | S_IRWXU | S_IRWXG | S_IRWXO)) == 0;
    if (!permitted || ::futimens(m_fd, times) != 0) {
        // Saved before Abort, whose close may change errno.
        const int error = errno;
        Abort();
        throw CFileException(error, m_strPath);
    }
    Close();
}

void CFile::Close()
{
    if (m_fd < 0)
        return;
    try {
        // In a file open for reading, m_nBufferPos marks bytes handed out, which must not be
        // written.
        if (m_bWriting)
            FlushWrites();
    } catch (...) {
        Abort();
        throw;
    }
    const int fd = m_fd;
    // Runs before the close, so the object is closed even if that throws. EINTR is not retried: on
    // Linux the descriptor is already gone, and its number may belong to another file.
    Release();
    if (::close(fd) != 0 && errno != EINTR)
        throw CFileException(errno, m_strPath);
}

void CFile::Abort()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    Release();
    ::close(fd);
}

// Must run once per successful Hold; a second run could take away another reader's share. The
// buffer's memory stays for the next open.
void CFile::Release()
{
    Shares().Release(m_nDevice, m_nInode);
    m_fd = -1;
    m_nBufferPos = m_nBufferEnd = 0;
}
