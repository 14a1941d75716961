#pragma once
// The digests that one walk of the comparison needs, read together by a few
// threads once the walk has listed them: most such files are small, and one
// reader after the other spends its time waiting on the system, not hashing.
// A path listed twice is read once (two opens of one file at the same time
// would fail, as a sharing violation does).

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Attributes.h"

class CDigestBatch {
public:
    // Returns the slot that Get reads after Compute.
    int Add(std::u16string_view path);
    // Computes every digest; `hold` runs before each file (a pause check point).
    void Compute(const std::function<void()>& hold);
    // False when the file could not be read; `digest` is then untouched.
    bool Get(int slot, unsigned char* digest) const;
    bool IsEmpty() const { return m_files.empty(); }

private:
    struct File {
        const std::u16string* path;  // the key in m_slotOf: map nodes never move
        unsigned char digest[DIGEST_SIZE] = {};
        bool ok = false;
    };

    std::unordered_map<std::u16string, int> m_slotOf;
    std::vector<File> m_files;
};
