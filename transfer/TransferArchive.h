#pragma once
// The transfer as one file: a POSIX pax archive (zstd-compressed when asked)
// of the transfer's entries under their transfer paths, names as the file
// system's bytes, with modes, last-write times to the nanosecond and links.
// It is written through libarchive into the destination under a temporary
// name and put in place whole; on a medium that takes no file of its size it
// goes in numbered parts (`Transfer.tar.000`, ...) that `cat` joins again.
// Each part, once in place, is known by its name, size and MD5.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/CFile.h"
#include "engine/platform/CString.h"
#include "engine/platform/RootedFolder.h"
#include "store/Md5.h"
#include "transfer/Manifest.h"

struct archive;

inline constexpr char16_t ARCHIVE_NAME[] = u"Transfer.tar";
inline constexpr char16_t COMPRESSED_ARCHIVE_NAME[] = u"Transfer.tar.zst";

// The name part `number` (0-based) of a split archive has.
CString ArchivePartName(const CString& archiveName, uint64_t number);

class CTransferArchive {
public:
    CTransferArchive();
    ~CTransferArchive();
    CTransferArchive(const CTransferArchive&) = delete;
    CTransferArchive& operator=(const CTransferArchive&) = delete;

    // Starts the archive in `tree`'s root (`root` names it in errors);
    // `partLimit` is the largest file the medium takes (0: no limit).
    bool Open(const CRootedFolder& tree, const CString& root, bool compress, uint64_t partLimit);
    // Each member is one call, a file's header then its bytes; false with
    // Problem() set when the archive can take no more.
    bool AddFolder(const std::string& path, uint32_t permissions, int64_t seconds, int64_t nanoseconds);
    bool AddLink(const std::string& path, const std::string& target, int64_t seconds, int64_t nanoseconds);
    bool BeginFile(const std::string& path, uint64_t size, uint32_t permissions, int64_t seconds,
                   int64_t nanoseconds);
    bool AddBytes(const void* data, size_t size);
    // Ends the archive and puts its last part in place; the parts as they lie on the medium.
    bool Finish(std::vector<ArchivePart>& parts);
    // Removes what was written, parts in place included.
    void Drop();
    const CString& Problem() const { return m_problem; }

private:
    static long WriteCallback(archive*, void* self, const void* data, size_t size);
    bool Write(const unsigned char* data, size_t size);
    bool StartPart();
    bool EndPart(const CString& name);
    bool Fail(const CString& problem);
    bool FailOfArchive();

    archive* m_pArchive = nullptr;
    const CRootedFolder* m_pTree = nullptr;
    CString m_root;
    CString m_name;
    CString m_temporary;
    uint64_t m_nPartLimit = 0;
    CFile m_part;
    CMd5 m_md5;
    uint64_t m_nPartBytes = 0;
    std::vector<ArchivePart> m_parts;
    CString m_problem;
};
