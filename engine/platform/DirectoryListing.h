#pragma once
// The entries of one folder, as the walk needs them: attribute bits, two
// times, size and name. "." and ".." never come.
//
// Every entry is described by itself: a symbolic link is never followed.
// Attribute bits: 0x10 folder; 0x01 the owner may not write; 0x02 the name
// begins with "."; 0x400 a symbolic link (with 0x02 only, never 0x10; its
// size is the length of its target text); 0x04 anything that is neither a
// regular file, a folder nor a link (FIFO, socket, device).
//
// An entry that exists but cannot be described comes with `error` set (the
// errno value) and its name only; one that vanished since the system listed
// it never comes. Folders of any depth can be listed.
//
// A walk holds each folder open by its descriptor (CFolderDescriptor) and
// opens the folders in it relative to that descriptor, never by their path,
// checking that each is still the folder its parent's listing described: a
// folder swapped for a link, or for another folder, while the walk runs is
// never walked into.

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
    int error = 0;             // errno when the entry could not be described; 0 otherwise
    int64_t time_create = -1;  // birth time in seconds, -1 when the file system has none
    int64_t time_write = 0;    // modification time in seconds
    uint64_t size = 0;         // 0 for folders
    uint16_t mode = 0;         // the mode's permission bits (07777)
    CString name;
    FileIdentity identity;
};

inline constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x04;
inline constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x400;

// One folder held open: the root of a walk, or a folder opened below one.
class CFolderDescriptor {
public:
    CFolderDescriptor() = default;
    ~CFolderDescriptor();
    CFolderDescriptor(const CFolderDescriptor&) = delete;
    CFolderDescriptor& operator=(const CFolderDescriptor&) = delete;

    // The root of a walk, as its path names it (a link naming the root is
    // the user's choice and followed). False, last error set, when it fails.
    bool OpenRoot(const CString& path);
    // The folder `name` of `parent`, only when it is the folder `listed`
    // describes: a link or an entry of another kind there fails (ENOTDIR or
    // ELOOP), and so does another folder under the name (ESTALE).
    bool OpenChild(const CFolderDescriptor& parent, std::u16string_view name, const FileIdentity& listed);
    FileIdentity GetIdentity() const { return m_identity; }

private:
    friend class CDirectoryListing;
    bool Adopt(int fd);  // takes `fd` and learns its identity

    int m_fd = -1;
    FileIdentity m_identity;
};

class CDirectoryListing {
public:
    CDirectoryListing() = default;
    ~CDirectoryListing() { Close(); }
    CDirectoryListing(const CDirectoryListing&) = delete;
    CDirectoryListing& operator=(const CDirectoryListing&) = delete;

    // The empty path lists "/". False (last error set) when the folder cannot
    // be listed.
    bool Open(const CString& folder);
    // Lists an open folder through its descriptor, which must outlive the
    // listing; `path` names it for injected faults.
    bool Open(const CFolderDescriptor& folder, const CString& path);
    // False when there are no more entries, or the listing failed on the
    // way (GetError tells which). Reuses `entry`'s storage.
    bool Next(CFindData& entry);
    // The errno value that ended the listing early, or 0.
    int GetError() const { return m_nError; }
    void Close();

    // Identity of the open folder itself (asks the system each time).
    FileIdentity GetIdentity() const;

private:
    // False when the entry vanished since it was listed.
    bool Describe(const char* name, CFindData& entry);
    const void* NextRecord();  // the next raw entry of the system's listing, or null

    void Start(int fd, bool owned, const CString& path);

    int m_fd = -1;
    bool m_bOwnsFd = false;
    int m_nError = 0;
    CString m_strFolder;  // for injected faults
    std::unique_ptr<unsigned char[]> m_pBuffer;
    size_t m_nBufferPos = 0;
    size_t m_nBufferEnd = 0;
};
