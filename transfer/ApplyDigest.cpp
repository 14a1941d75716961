#include "transfer/ApplyDigest.h"

#include <cerrno>
#include <memory>
#include <string>

#include "engine/platform/RootedFolder.h"
#include "engine/platform/SystemError.h"
#include "store/Md5.h"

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
