#pragma once
// The digests that one walk of the comparison needs, read together by a few
// threads once the walk has listed them: most such files are small, and one
// reader after the other spends its time waiting on the system, not hashing.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Attributes.h"

class CDigestBatch {
public:
    // The files are read only below `root`, folder by folder, never through a link.
    explicit CDigestBatch(CString root) : m_strRoot(std::move(root)) {}

    // Returns the slot that Get reads after Compute. `link`: the digest is
    // that of the link's target text.
    int Add(std::u16string_view path, bool link);
    // Computes every digest on at most `threads` threads (0: as many as the
    // files and processors call for); `hold` runs before each file and
    // between the blocks of a large one (a pause check point).
    void Compute(const std::function<void()>& hold, unsigned threads = 0);
    // False when the file could not be read; `digest` is then untouched.
    bool Get(int slot, unsigned char* digest) const;
    // Why the file could not be read (an errno value); 0 when it was.
    int ErrorOf(int slot) const { return At(slot).error; }
    bool IsEmpty() const { return m_files.empty(); }

private:
    struct File {
        const std::u16string* path;  // the key in m_slotOf: map nodes never move
        bool link = false;
        unsigned char digest[DIGEST_SIZE] = {};
        int error = 0;
    };
    const File& At(int slot) const { return m_files.at(static_cast<size_t>(slot)); }

    CString m_strRoot;
    std::unordered_map<std::u16string, int> m_slotOf[2];  // [link]: a path listed twice is read once
    std::vector<File> m_files;
};
