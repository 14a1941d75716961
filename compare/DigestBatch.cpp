#include "compare/DigestBatch.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "engine/RootPath.h"
#include "engine/platform/IoBuffer.h"
#include "engine/platform/JobThread.h"
#include "engine/platform/RootedFolder.h"
#include "store/FileDigest.h"

namespace {

constexpr size_t FILES_PER_READER = 32;  // fewer files than this are read by the calling thread alone
constexpr unsigned MAX_READERS = 8;

}  // namespace

int CDigestBatch::Add(std::u16string_view path, bool link)
{
    const auto [slot, added] = m_slotOf[link ? 1 : 0].try_emplace(std::u16string(path), static_cast<int>(m_files.size()));
    if (added)
        m_files.push_back({&slot->first, link});
    return slot->second;
}

void CDigestBatch::Compute(const std::function<void()>& hold, unsigned threads)
{
    const std::function<bool()> betweenBlocks = [&hold] {
        hold();
        return true;  // the comparison runs to its end
    };
    const std::function<bool(size_t)> afterBlock = [&](size_t got) { return got < DIGEST_BLOCK || betweenBlocks(); };
    std::atomic<size_t> next{0};
    const auto read = [&] {
        const IoBuffer buffer = AllocateIoBuffer(DIGEST_BLOCK);
        // Each reader its own tree: it keeps the folders of its last file open.
        CRootedFolder tree;
        tree.KeepFoldersOpen();
        tree.Open(m_strRoot);  // a root that cannot be opened leaves every file unread
        for (size_t i; (i = next.fetch_add(1)) < m_files.size();) {
            hold();
            File& file = m_files[i];
            const CString path(*file.path);
            file.error = GetEntryDigest(tree, PathBelowRoot(path, m_strRoot), path, file.link, file.digest, buffer.get(),
                                        afterBlock);
        }
    };
    const size_t most = threads > 0 ? threads : std::min(MAX_READERS, AvailableProcessors());
    const size_t wanted = std::min(m_files.size() / FILES_PER_READER, most);
    std::vector<std::jthread> readers;
    for (size_t k = 1; k < wanted; ++k)
        readers.emplace_back(read);
    read();
}

bool CDigestBatch::Get(int slot, unsigned char* digest) const
{
    const File& file = At(slot);
    if (file.error == 0)
        std::memcpy(digest, file.digest, DIGEST_SIZE);
    return file.error == 0;
}
