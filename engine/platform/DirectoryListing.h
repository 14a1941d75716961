#pragma once
// The entries of one folder, as the walk needs them: attribute bits, two
// times, size and name. "." and ".." never come.
//
// Attribute bits: 0x10 folder; 0x01 the owner may not write; 0x02 the name
// begins with "."; 0x400 a symbolic link (with the bits of what it points
// to); 0x04 neither a regular file nor a folder. Links are followed; a link
// whose target is missing is described by the link itself (0x400, size 0).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/platform/CString.h"

struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct CFindData {
    uint32_t attrib = 0;
    int64_t time_create = -1;  // birth time in seconds, -1 when the file system has none
    int64_t time_write = 0;    // modification time in seconds
    uint32_t size = 0;         // low 32 bits; 0 for folders
    CString name;
    FileIdentity identity;     // of what the entry points to
};

inline constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x04;
inline constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x400;

class CDirectoryListing {
public:
    CDirectoryListing() = default;
    ~CDirectoryListing() { Close(); }
    CDirectoryListing(const CDirectoryListing&) = delete;
    CDirectoryListing& operator=(const CDirectoryListing&) = delete;

    // The empty path lists "/". False (last error set) when the folder cannot be listed.
    bool Open(const CString& folder);
    // False when there are no more entries. Reuses `entry`'s storage.
    bool Next(CFindData& entry);
    void Close();

    // Identity of the open folder itself (asks the system each time).
    FileIdentity GetIdentity() const;

private:
    bool Describe(const char* name, unsigned char type, CFindData& entry);
    const void* NextRecord();  // the next raw entry of the system's listing, or null

    int m_fd = -1;
    std::unique_ptr<unsigned char[]> m_pBuffer;
    size_t m_nBufferPos = 0;
    size_t m_nBufferEnd = 0;
};
