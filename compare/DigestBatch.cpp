#include "compare/DigestBatch.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "engine/platform/JobThread.h"
#include "store/FileDigest.h"

namespace {

constexpr size_t FILES_PER_READER = 32;  // fewer files than this are read by the calling thread alone
constexpr unsigned MAX_READERS = 8;

}  // namespace

int CDigestBatch::Add(std::u16string_view path)
{
    const auto [slot, added] = m_slotOf.try_emplace(std::u16string(path), static_cast<int>(m_files.size()));
    if (added)
        m_files.push_back({&slot->first});
    return slot->second;
}

void CDigestBatch::Compute(const std::function<void()>& hold)
{
    std::atomic<size_t> next{0};
    const auto read = [&] {
        for (size_t i; (i = next.fetch_add(1)) < m_files.size();) {
            hold();
            File& file = m_files[i];
            file.ok = GetFileDigest(CString(*file.path), file.digest);
        }
    };
    const size_t wanted = std::min<size_t>({m_files.size() / FILES_PER_READER, MAX_READERS,
                                            size_t{AvailableProcessors()}});
    std::vector<std::jthread> readers;
    for (size_t k = 1; k < wanted; ++k)
        readers.emplace_back(read);
    read();
}

bool CDigestBatch::Get(int slot, unsigned char* digest) const
{
    const File& file = m_files.at(static_cast<size_t>(slot));
    if (file.ok)
        std::memcpy(digest, file.digest, DIGEST_SIZE);
    return file.ok;
}
