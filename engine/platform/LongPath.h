#pragma once
// Internal to the platform layer: a path of any length as the *at system
// calls take it. A path that the system takes whole is passed as it is
// (relative to the current folder). A longer one has its folder part opened
// in pieces, each relative to the descriptor of the last, and the call then
// names the last component relative to that descriptor, so that no depth is
// too deep. Folders on the way are resolved as the system would resolve the
// whole path.

#include <string>

#include "engine/platform/CString.h"

class CLongPath {
public:
    CLongPath();
    ~CLongPath();
    CLongPath(const CLongPath&) = delete;
    CLongPath& operator=(const CLongPath&) = delete;

    // False, with errno and the last error set, when the path holds a NUL
    // or a folder on the way cannot be opened.
    bool Open(const CString& path);
    bool OpenBytes(std::string bytes);

    // The folder descriptor for the call (the current folder's marker for a
    // path passed whole) and the name relative to it.
    int Folder() const { return m_nFolder; }
    const char* Name() const { return m_strBytes.c_str() + m_nNameStart; }

private:
    void CloseFolder();

    int m_nFolder;
    std::string m_strBytes;
    size_t m_nNameStart = 0;
};
