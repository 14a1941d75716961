#pragma once
// MD5 digests of entries below a rooted folder, as the manifest and the
// snapshot keep them: a file's content, a link's target text.

#include <cstddef>
#include <functional>
#include <vector>

#include "engine/platform/CString.h"
#include "engine/platform/RootedFolder.h"

struct ManifestEntry;

// The bytes of an incoming file, wherever the transfer holds them.
class CIncomingBytes {
public:
    virtual ~CIncomingBytes() = default;
    // `got` < `count` only at the end. False, last error set, when they
    // cannot be read: Current() names what failed, below the transfer.
    virtual bool Read(void* buffer, size_t count, size_t& got) = 0;
    virtual CString Current() const = 0;
};

// The bytes that the transfer holds of a file entry, its parts joined, read
// in order.
class CHeldFile : public CIncomingBytes {
public:
    CHeldFile(const CRootedFolder& transfer, const ManifestEntry& entry);
    bool Read(void* buffer, size_t count, size_t& got) override;
    CString Current() const override { return m_paths[m_nNext ? m_nNext - 1 : 0]; }

private:
    const CRootedFolder& m_transfer;
    std::vector<CString> m_paths;
    size_t m_nNext = 0;
    CRootedFile m_file;
    bool m_bOpen = false;
};

// False, last error set, when the entry cannot be read or `stop` asked to
// stop (ECANCELED) between blocks.
bool ReadEntryDigest(const CRootedFolder& tree, const CString& path, bool link, unsigned char digest[16],
                     const std::function<bool()>& stop);

// The digest of what the transfer holds of a file entry, its parts joined.
bool ReadTransferDigest(const CRootedFolder& transfer, const ManifestEntry& entry, unsigned char digest[16],
                        const std::function<bool()>& stop);
