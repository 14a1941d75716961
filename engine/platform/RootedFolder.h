#pragma once
// A folder tree reached only from its root: every call names an entry by its
// path below the root ('/' between names), and each folder on the way is
// opened by itself, relative to the last, refusing a link (ELOOP or ENOTDIR)
// wherever it stands. Nothing is ever read, written or removed through a
// link, and no path can leave the tree: an empty name, "." or ".." fails
// with EINVAL. The root itself is opened as its path says.
//
// Each call returns false with the last error set when it fails.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/platform/CString.h"
#include "engine/platform/FileMetadata.h"

struct EntryStatus {
    EntryKind kind = EntryKind::File;
    uint64_t size = 0;  // a link: the length of its target text
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    uint32_t permissions = 0;  // as EntryMetadata carries them
};

class CRootedFolder {
public:
    CRootedFolder() = default;
    ~CRootedFolder();
    CRootedFolder(const CRootedFolder&) = delete;
    CRootedFolder& operator=(const CRootedFolder&) = delete;

    // The empty text opens the system's root.
    bool Open(const CString& root);
    // The root of `other`, which must be open, for a second user (another thread).
    bool OpenSame(const CRootedFolder& other);
    bool IsOpen() const { return m_fd >= 0; }
    // Keeps the folders on the way to the entry of the last call open, so
    // that calls in path order open each folder about once, whatever the
    // depth (at most KEPT_FOLDERS_MAX at a time, the deepest). Such a tree
    // then serves one thread.
    void KeepFoldersOpen() { m_bKeepWay = true; }
    // An exclusive lock on the root folder, without waiting (EWOULDBLOCK).
    bool TryLock();
    bool FlushFileSystem() const;

    // The entry itself; a link is described, not followed.
    bool Describe(const CString& relative, EntryStatus& status) const;
    bool ReadLink(const CString& relative, CString& target) const;
    // The names in the folder (the root's with the empty path), "." and ".." left out.
    bool List(const CString& relative, std::vector<CString>& names) const;

    bool MakeFolder(const CString& relative) const;
    // Makes every folder missing on the way to folder `relative` and the
    // folder itself; a link that stands for one of them is removed and a
    // folder made in its place, never followed. `made` gets how many of the
    // innermost folders were made.
    bool MakeFolders(const CString& relative, int& made) const;
    bool SetFolderPermissions(const CString& relative, uint32_t permissions) const;
    // Of a regular file (never through a link: anything else fails, EINVAL).
    bool SetFilePermissions(const CString& relative, uint32_t permissions) const;
    // A link with the target text, byte for byte, and the given last-write time.
    bool MakeLink(const CString& target, const CString& relative, int64_t seconds, int64_t nanoseconds) const;
    // Within one folder or across folders of the tree. Without `replace`, an
    // entry at `to` fails with EEXIST.
    bool Rename(const CString& from, const CString& to, bool replace) const;
    // A file or link; a folder with `folder` set, which must be empty (ENOTEMPTY).
    bool Remove(const CString& relative, bool folder) const;

    // For CRootedFile: the descriptor of the folder holding `relative`, to
    // be given back to CloseParent; `name` gets the last name. With `walk`
    // it is opened afresh even where folders are kept open.
    int OpenParent(const CString& relative, std::string& name, bool walk = false) const;
    void CloseParent(int folder) const;

    static constexpr size_t KEPT_FOLDERS_MAX = 256;

private:
    struct KeptFolder {
        std::string name;
        int fd;  // -1 once closed to stay within KEPT_FOLDERS_MAX
    };

    int OpenParentWalking(const std::string& bytes, std::string& name) const;
    int OpenParentKept(const std::string& bytes, std::string& name) const;
    void KeepOnly(size_t levels) const;
    // The folder itself opened for reading; -1, last error set, when it fails.
    int OpenFolder(const CString& relative) const;

    int m_fd = -1;
    CString m_strRoot;  // for the fault seam
    bool m_bKeepWay = false;
    mutable std::vector<KeptFolder> m_way;  // from the root down
    mutable size_t m_nFirstOpen = 0;        // the levels above it are closed
};

// One regular file below a rooted folder, read or written through its descriptor.
class CRootedFile {
public:
    CRootedFile() = default;
    ~CRootedFile() { Close(); }
    CRootedFile(const CRootedFile&) = delete;
    CRootedFile& operator=(const CRootedFile&) = delete;

    // A link or anything but a regular file fails, without blocking.
    bool OpenRead(const CRootedFolder& tree, const CString& relative);
    // Created, or emptied when a file stands there (a link there fails).
    bool Create(const CRootedFolder& tree, const CString& relative);
    // `got` < `count` only at the end of the file.
    bool Read(void* buffer, size_t count, size_t& got);
    bool Write(const void* buffer, size_t count);
    // Gives a written file its permission bits and last-write time, then closes it.
    bool Finish(uint32_t permissions, int64_t seconds, int64_t nanoseconds);
    void Close();

private:
    bool OpenAt(const CRootedFolder& tree, const CString& relative, int flags);

    int m_fd = -1;
};
