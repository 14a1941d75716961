#pragma once
// A file with buffered reads and writes, so that reading or writing a record
// field by field costs no system call per field. Requests of a buffer's size
// or more go straight to the system.
//
// Open returns false (and sets the last error) when the file cannot be
// opened; Read and Write throw CFileException on a system error. Within this
// process opens for reading share a file, and a file open for writing is
// held alone: while one CFile writes a file (same device and inode) every
// other open of it fails with EBUSY, and while any CFile reads it an open
// for writing fails so, as a sharing violation would. Creating never
// truncates a file that is held open, so the destination of a copy can never
// be the file being read. Paths of any length open.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

#include "engine/platform/CString.h"

class CFileException : public std::runtime_error {
public:
    CFileException(int error, const CString& path);
    int m_nError;
    CString m_strPath;
};

class CRootedFolder;

// What tells one version of a file from another: a write changes the
// change time at least, and nothing can set that back.
struct FileVersion {
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    int64_t changedSeconds = 0;
    int64_t changedNanoseconds = 0;
    uint32_t permissions = 0;  // as EntryMetadata carries them
    int64_t createdSeconds = 0;  // 0 and 0 where the file system keeps no birth time
    int64_t createdNanoseconds = 0;
    friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

// The wall clock that file times are taken from, in nanoseconds.
int64_t FileClockNow();

class CFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeCreate = 0x1000,
        modeNoFollow = 0x4000,  // a symbolic link at the path fails (ELOOP) instead of being followed
        // With modeCreate | modeWrite: the file is made anew, and anything at
        // the path fails (EEXIST), so nothing there is ever opened or emptied.
        modeCreateNew = 0x8000,
    };

    CFile();
    ~CFile();  // closes without flushing errors surfacing; call Close to learn them
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // modeRead, or modeCreate | modeWrite (created, or emptied if it exists).
    // Only regular files open: a folder, FIFO, socket or device fails (EISDIR
    // or ENXIO) without ever being opened, so nothing can block.
    bool Open(const CString& path, unsigned flags);
    // The same for entry `relative` of the tree, reached only through its
    // folders; `path` names it in errors and for the fault seam.
    bool Open(const CRootedFolder& tree, const CString& relative, const CString& path, unsigned flags);
    // Opens entry `relative` for reading and describes the file opened in the same step.
    bool OpenVersion(const CRootedFolder& tree, const CString& relative, const CString& path, FileVersion& version);
    bool IsOpen() const { return m_fd >= 0; }
    const CString& GetFilePath() const { return m_strPath; }
    // The file's size in bytes as the system has it now (writes still in the
    // buffer not counted); 0 when no file is open.
    uint64_t GetLength() const;

    // Up to `count` bytes; fewer only at the end of the file, 0 at its end.
    size_t Read(void* buffer, size_t count);
    // All bytes or an exception.
    void Write(const void* buffer, size_t count);
    // Read and Write straight to the system, for a caller that holds the
    // whole block: nothing is buffered, and a read of `count` bytes asks for
    // no more (it does not look for the end of the file). Nothing may be
    // buffered when they are called. ReadAt reads from `offset`, leaving the
    // position. They throw as Read and Write do.
    size_t ReadDirect(void* buffer, size_t count);
    size_t ReadAt(void* buffer, size_t count, uint64_t offset);
    void WriteDirect(const void* buffer, size_t count);
    // Moves up to `count` bytes from `source`'s position to this file's
    // position inside the system (copy_file_range), without a pass through
    // user memory, and returns how many moved. Fewer than `count` come back
    // only with `refused` set: the system refused or moved nothing more (the
    // source's end, or a file system that cannot tell), or either file has
    // buffered data or an injected fault. The caller then moves the rest of
    // the block with Read and Write, which find the true end of the file and
    // report a real error as the read or the write it is. Never throws.
    size_t TransferFrom(CFile& source, size_t count, bool& refused);
    // The open file as the system describes it now; false, last error set, when it cannot.
    bool Describe(FileVersion& version) const;
    // Reads from the start again; throws as Read does.
    void Rewind();
    // Flushes and closes; throws when the data could not be written.
    void Close();
    // Flushes, gives the written file these permission bits (none: it keeps
    // what it has) and last-write time, and closes; throws as Close does.
    void Close(std::optional<uint32_t> permissions, int64_t seconds, int64_t nanoseconds);
    // Closes, dropping unwritten data and errors.
    void Abort();

private:
    bool OpenAt(int folder, const char* name, const CString& path, unsigned flags, FileVersion* version = nullptr);
    // Makes sure a regular file is open at `fd` and holds it as this open's share; closes `fd` when not.
    bool Hold(int fd, const CString& path, unsigned flags, FileVersion* version);
    void FlushWrites();
    // Reads at `offset`, or at the position when it is negative.
    size_t ReadFromSystem(void* buffer, size_t count, int64_t offset = -1);
    void WriteToSystem(const void* buffer, size_t count);
    void Release();

    int m_fd = -1;
    bool m_bWriting = false;
    CString m_strPath;
    uint64_t m_nDevice = 0;
    uint64_t m_nInode = 0;
    std::unique_ptr<unsigned char[]> m_pBuffer;
    size_t m_nBufferPos = 0;  // next byte to hand out (read) or first free byte (write)
    size_t m_nBufferEnd = 0;  // bytes held (read)
    uint64_t m_nSystemBytes = 0;  // bytes moved by the system so far
    int m_nFaultError = 0;        // injected failure, see FaultSeam.h
    uint64_t m_nFaultAfter = 0;
};
