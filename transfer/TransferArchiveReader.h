#pragma once
// Reading a one-file transfer's archive as one stream: its parts joined in
// order (through the platform layer), zstd undone when it is compressed,
// member after member. Nothing is unpacked anywhere: the caller takes each
// member's bytes as they come.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/CString.h"
#include "engine/platform/RootedFolder.h"

struct archive;

struct ArchiveMember {
    enum class Kind { File, Folder, Link, Other };
    std::string path;  // the file system's bytes, without a folder's trailing '/'
    Kind kind = Kind::Other;
    uint64_t size = 0;
};

class CTransferArchiveReader {
public:
    // `parts`: the names of the archive's parts in `transfer`'s root, in order.
    CTransferArchiveReader(const CRootedFolder& transfer, std::vector<CString> parts);
    ~CTransferArchiveReader();
    CTransferArchiveReader(const CTransferArchiveReader&) = delete;
    CTransferArchiveReader& operator=(const CTransferArchiveReader&) = delete;

    enum class Next { Member, End, Failed };
    // Failed with Problem() set when the archive cannot be read on.
    Next NextMember(ArchiveMember& member);
    // The current member's bytes; `got` < `count` only at its end.
    bool Read(void* buffer, size_t count, size_t& got);
    const CString& Problem() const { return m_problem; }

private:
    static long ReadCallback(archive*, void* self, const void** buffer);
    long ReadParts(const void** buffer);
    bool Fail(const CString& problem);

    const CRootedFolder& m_transfer;
    std::vector<CString> m_parts;
    size_t m_nNext = 0;
    CRootedFile m_part;
    bool m_bPartOpen = false;
    std::unique_ptr<unsigned char[]> m_block;
    archive* m_pArchive = nullptr;
    bool m_bOpened = false;
    CString m_problem;
};
