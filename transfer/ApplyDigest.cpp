/*
 * Computes MD5 digests of a link's target text or a file's bytes, either from one path in a folder
 * tree or from the paths under which a transfer holds a file. CHeldFile joins those paths into a
 * single stream, and ReadTransferDigest hashes that stream block by block. Both digest functions
 * fill `digest` only when they return true.
 */
#include "transfer/ApplyDigest.h"

#include <cerrno>
#include <memory>
#include <string>

#include "engine/platform/RootedFolder.h"
#include "engine/platform/SystemError.h"
#include "store/Md5.h"
#include "transfer/Manifest.h"

namespace {

constexpr size_t kBlock = size_t{1} << 20;

}  // namespace

bool ReadEntryDigest(const CRootedFolder& tree, const CString& path, bool link, unsigned char digest[16],
                     const std::function<bool()>& stop)
{
    CMd5 md5;
    if (link) {
        CString target;
        if (!tree.ReadLink(path, target))
            return false;
        const std::string text = target.ToFileName();
        md5.Update(text.data(), text.size());
        md5.Final(digest);
        return true;
    }
    CRootedFile file;
    if (!file.OpenRead(tree, path))
        return false;
    const auto buffer = std::make_unique<unsigned char[]>(kBlock);
    for (;;) {
        size_t got = 0;
        if (!file.Read(buffer.get(), kBlock, got))
            return false;
        md5.Update(buffer.get(), got);
        // A short block marks the end, so `stop` is not asked once the last bytes are in.
        if (got < kBlock)
            break;
        if (stop && stop()) {
            SetLastError(ECANCELED);
            return false;
        }
    }
    md5.Final(digest);
    return true;
}

CHeldFile::CHeldFile(const CRootedFolder& transfer, const ManifestEntry& entry)
    : m_transfer(transfer), m_paths(HeldPaths(entry))
{
    // Without part paths the entry's own path is the one part, so Current() has a path to name.
    if (m_paths.empty())
        m_paths.push_back(entry.transferPath);
}

bool CHeldFile::Read(void* buffer, size_t count, size_t& got)
{
    got = 0;
    while (got < count) {
        if (!m_bOpen) {
            if (m_nNext == m_paths.size())
                return true;
            if (!m_file.OpenRead(m_transfer, m_paths[m_nNext++]))
                return false;
            m_bOpen = true;
        }
        size_t part = 0;
        if (!m_file.Read(static_cast<char*>(buffer) + got, count - got, part))
            return false;
        got += part;
        // A part that falls short is used up and the loop opens the next. With parts of 3 and 5
        // bytes and a count of 4, the first call takes 3 + 1.
        if (got < count) {
            m_file.Close();
            m_bOpen = false;
        }
    }
    return true;
}

bool ReadTransferDigest(const CRootedFolder& transfer, const ManifestEntry& entry, unsigned char digest[16],
                        const std::function<bool()>& stop)
{
    CMd5 md5;
    CHeldFile file(transfer, entry);
    const auto buffer = std::make_unique<unsigned char[]>(kBlock);
    // Content of exactly 2 MiB takes a third read, which gets 0 and ends the loop.
    for (size_t got = kBlock; got == kBlock;) {
        if (!file.Read(buffer.get(), kBlock, got))
            return false;
        md5.Update(buffer.get(), got);
        if (stop && stop()) {
            SetLastError(ECANCELED);
            return false;
        }
    }
    md5.Final(digest);
    return true;
}
