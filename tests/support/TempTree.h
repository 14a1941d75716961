#pragma once
// A temporary folder tree for one test, removed when the test ends. Paths
// given to the helpers are relative to the root; names are bytes, so a test
// can make names that are not valid UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/platform/CString.h"

class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& Root() const { return m_root; }
    CString RootText() const { return CString::FromFileName(m_root); }
    std::string Path(std::string_view relative) const;
    CString Text(std::string_view relative) const { return CString::FromFileName(Path(relative)); }

    void Folder(std::string_view relative) const;  // with missing parents
    void File(std::string_view relative, std::string_view content = {}) const;  // with missing parents
    void Link(std::string_view relative, std::string_view target) const;
    void Fifo(std::string_view relative) const;
    void SetModified(std::string_view relative, int64_t seconds) const;
    void Remove(std::string_view relative) const;  // a file, or a folder with everything in it

    std::string Read(std::string_view relative) const;
    bool Exists(std::string_view relative) const;

private:
    std::string m_root;
};

// A file of `size` bytes whose content depends on `seed`.
std::string PatternContent(size_t size, unsigned seed = 1);
