#pragma once
// Memory figures of a benchmark process: its resident and peak resident
// size, and the bytes an item table holds (its array and its text blocks).

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "engine/Attributes.h"

// VmHWM or VmRSS (any "key:" line of /proc/self/status, or of another file
// of that form such as /proc/meminfo) in bytes, or -1.
inline long long StatusBytes(const char* key, const char* file = "/proc/self/status")
{
    std::ifstream status(file);
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0)
            return std::atoll(line.c_str() + std::strlen(key)) * 1024;
    }
    return -1;
}

inline long long HeapBlock(const void* text)
{
    return text ? static_cast<long long>(malloc_usable_size(const_cast<void*>(text)) + sizeof(size_t)) : 0;
}

inline long long TableBytes(const CItemTable& table)
{
    long long bytes = static_cast<long long>(table.GetSize()) * static_cast<long long>(sizeof(CAttributes));
    for (const CAttributes& item : table) {
        // A name that shares the path's buffer is counted with the path.
        const bool sharesPathBuffer = item.m_pszPath && item.m_pszName == item.m_pszPath + item.m_nPathLen + 1;
        bytes += (sharesPathBuffer ? 0 : HeapBlock(item.m_pszName)) + HeapBlock(item.m_pszPath);
    }
    return bytes;
}
