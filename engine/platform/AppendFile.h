#pragma once
// A file written line by line that must hold each line as soon as it is
// handed over (a journal): every Append is one write to the system, never
// buffered, so that a process killed right after still leaves it.

#include <string_view>

#include "engine/platform/CString.h"

class CAppendFile {
public:
    CAppendFile() = default;
    ~CAppendFile();
    CAppendFile(const CAppendFile&) = delete;
    CAppendFile& operator=(const CAppendFile&) = delete;

    // Created, or emptied if it exists; never through a link. False, last error set.
    bool Create(const CString& path);
    bool IsOpen() const { return m_fd >= 0; }
    // All bytes, or false with the last error set.
    bool Append(std::string_view bytes);
    void Close();

private:
    int m_fd = -1;
};
