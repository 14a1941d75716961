#pragma once
// A chain of folders below a base folder, made and removed through
// descriptors, so that its paths can be far longer than PATH_MAX (which
// path-based helpers such as TempTree cannot reach).

#include <string>
#include <string_view>

class DeepChain {
public:
    DeepChain(std::string base, int depth, std::string name = "d");
    ~DeepChain();  // removes every level with everything in it
    DeepChain(const DeepChain&) = delete;
    DeepChain& operator=(const DeepChain&) = delete;

    int Depth() const { return m_nDepth; }
    // The folder at `level` (0 is the base).
    std::string Path(int level) const;
    std::string Bottom() const { return Path(m_nDepth); }
    // A file in the folder at `level`.
    void File(int level, std::string_view name, std::string_view content) const;

private:
    // A descriptor of the folder at `level`, opened level by level.
    int OpenLevel(int level) const;

    std::string m_base;
    int m_nDepth;
    std::string m_name;
};
