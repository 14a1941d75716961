#pragma once
// A real file system of 1 MiB (tmpfs, which keeps modes) mounted over
// `folder`, where the machine lets the test mount one: a full disk, or a
// volume of its own inside a tree.

#include <string>

class SmallDisk {
public:
    explicit SmallDisk(const std::string& folder);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return m_bMounted; }

private:
    std::string m_folder;
    bool m_bMounted = false;
};
