#include "store/FileDigest.h"

#include <cstring>

#include "engine/platform/CFile.h"
#include "engine/platform/IoBuffer.h"
#include "store/Md5.h"

bool GetFileDigest(const CString& path, unsigned char* digest)
{
    if (digest == nullptr)
        return false;
    CFile file;
    if (!file.Open(path, CFile::modeRead))
        return false;
    unsigned char result[16];
    try {
        const IoBuffer buffer = AllocateIoBuffer(DIGEST_BLOCK);
        CMd5 md5;
        size_t got;
        do {
            got = file.Read(buffer.get(), DIGEST_BLOCK);
            md5.Update(buffer.get(), got);
        } while (got == DIGEST_BLOCK);
        md5.Final(result);
        file.Close();
    } catch (const CFileException&) {
        // A digest of part of a file would be wrong; the entry keeps none.
        return false;
    }
    std::memcpy(digest, result, sizeof result);
    return true;
}
