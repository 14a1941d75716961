/*
 * Computes an entry's MD5 from a path, from an entry of an opened tree or from an open file. The
 * path forms open the entry's folder and hand on to the CRootedFolder form, which hashes either
 * the link's text or the file's content. Content goes through the read loop of GetOpenFileDigest.
 * Errors come back up as errno values, and the entry forms copy the digest out only on success.
 */
#include "store/FileDigest.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/platform/CFile.h"
#include "engine/platform/RootedFolder.h"
#include "engine/platform/IoBuffer.h"
#include "engine/platform/SystemError.h"
#include "store/Md5.h"

namespace {

int LinkDigest(const CRootedFolder& tree, const CString& relative, unsigned char* result,
               const std::function<bool(size_t)>& afterBlock)
{
    CString target;
    if (!tree.ReadLink(relative, target))
        return GetLastError();
    const std::string bytes = target.ToFileName();
    CMd5 md5;
    md5.Update(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    md5.Final(result);
    // The target text counts as one block. The answer is ignored, as nothing is left to stop.
    if (afterBlock)
        afterBlock(bytes.size());
    return 0;
}

int FileContentDigest(const CRootedFolder& tree, const CString& relative, const CString& path, unsigned char* result,
                      unsigned char* buffer, const std::function<bool(size_t)>& afterBlock)
{
    CFile file;
    // An entry listed as a file that has become a link since is not followed.
    if (!file.Open(tree, relative, path, CFile::modeRead | CFile::modeNoFollow))
        return GetLastError();
    return GetOpenFileDigest(file, result, buffer, afterBlock);
}

unsigned char* ThreadBuffer()
{
    // One buffer per thread, made on its first call, so that threads hashing at the same time do
    // not overwrite each other's blocks.
    thread_local const IoBuffer buffer = AllocateIoBuffer(DIGEST_BLOCK);
    return buffer.get();
}

}  // namespace

int GetOpenFileDigest(CFile& file, unsigned char* digest, unsigned char* buffer,
                      const std::function<bool(size_t)>& afterBlock)
{
    try {
        CMd5 md5;
        for (;;) {
            const size_t got = file.Read(buffer, DIGEST_BLOCK);
            md5.Update(buffer, got);
            // Called for the last block too, but a false there does not cancel, because the end is
            // tested first. A file of exactly 131072 bytes takes a second read of 0 bytes, which
            // is reported as well.
            const bool goOn = !afterBlock || afterBlock(got);
            if (got < DIGEST_BLOCK)
                break;  // only the bytes a read returns decide the end
            if (!goOn)
                return ECANCELED;
        }
        md5.Final(digest);
        file.Close();
    } catch (const CFileException& error) {
        return error.m_nError;  // a digest of part of a file would be wrong
    }
    return 0;
}

int GetEntryDigest(const CRootedFolder& tree, const CString& relative, const CString& path, bool link, unsigned char* digest,
                   unsigned char* buffer, const std::function<bool(size_t)>& afterBlock)
{
    if (digest == nullptr)
        return EINVAL;
    // A local result keeps the caller's bytes untouched even when closing the file fails after the
    // digest was written.
    unsigned char result[16];
    const int error = link ? LinkDigest(tree, relative, result, afterBlock)
                           : FileContentDigest(tree, relative, path, result, buffer, afterBlock);
    if (error == 0)
        std::memcpy(digest, result, sizeof result);
    return error;
}

int GetEntryDigest(const CString& path, bool link, unsigned char* digest, unsigned char* buffer,
                   const std::function<bool(size_t)>& afterBlock)
{
    // "a/b.txt" splits into folder "a" and name "b.txt". Without a separator the index is -1, so
    // the folder is "." and Mid(0) gives the whole path.
    const int slash = path.ReverseFind(PATH_SEPARATOR);
    CRootedFolder folder;
    if (!folder.Open(slash < 0 ? CString(u".") : path.Left(slash)))
        return GetLastError();
    return GetEntryDigest(folder, path.Mid(slash + 1), path, link, digest, buffer, afterBlock);
}

int GetEntryDigest(const CString& path, bool link, unsigned char* digest, const std::function<bool()>& betweenBlocks)
{
    std::function<bool(size_t)> afterBlock;
    // A short block is the file's last, so betweenBlocks is asked only after full ones.
    if (betweenBlocks)
        afterBlock = [&](size_t got) { return got < DIGEST_BLOCK || betweenBlocks(); };
    return GetEntryDigest(path, link, digest, ThreadBuffer(), afterBlock);
}

bool GetFileDigest(const CString& path, unsigned char* digest) { return GetEntryDigest(path, false, digest, {}) == 0; }
