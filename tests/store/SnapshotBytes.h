#pragma once
// Builds the bytes of a snapshot file by hand, written independently of the
// store's writer, so that tests can state exact layouts and damaged files.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Attributes.h"

inline constexpr std::string_view kNoDigest("\0\0\0\0", 4);

class SnapshotBytes {
public:
    SnapshotBytes& Int32(int32_t value) { return Little(static_cast<uint32_t>(value), 4); }
    SnapshotBytes& Int64(int64_t value) { return Little(static_cast<uint64_t>(value), 8); }
    SnapshotBytes& Units(std::u16string_view text)
    {
        for (char16_t unit : text)
            Little(unit, 2);
        return *this;
    }
    SnapshotBytes& Raw(std::string_view bytes)
    {
        m_bytes += bytes;
        return *this;
    }
    // N = 2L, the path, a NUL, L - 1 zero units, then the two counts.
    SnapshotBytes& Header(std::u16string_view root, int32_t folders, int32_t files)
    {
        Int32(static_cast<int32_t>(2 * root.size())).Units(root);
        if (!root.empty())
            Units(std::u16string(root.size(), u'\0'));
        return Int32(folders).Int32(files);
    }
    // The fields of a record before its name length.
    SnapshotBytes& Fixed(uint32_t attributes, int64_t created, int64_t modified, uint32_t size, int32_t parent,
                         int32_t firstChild, std::string_view digest4)
    {
        Int32(static_cast<int32_t>(attributes)).Int64(created).Int64(modified).Int32(static_cast<int32_t>(size));
        return Int32(parent).Int32(firstChild).Raw(digest4.substr(0, 4));  // the first four digest bytes
    }
    SnapshotBytes& Text(std::u16string_view text) { return Int32(static_cast<int32_t>(text.size())).Units(text); }
    SnapshotBytes& Record(uint32_t attributes, int64_t created, int64_t modified, uint32_t size, int32_t parent,
                          int32_t firstChild, std::string_view digest4, std::u16string_view name, std::u16string_view path)
    {
        return Fixed(attributes, created, modified, size, parent, firstChild, digest4).Text(name).Text(path);
    }
    // A record with the given texts and plain fields.
    SnapshotBytes& Entry(std::u16string_view name, std::u16string_view path, uint32_t attributes = 0, int32_t parent = -1)
    {
        return Record(attributes, 1, 2, 3, parent, -1, kNoDigest, name, path);
    }

    const std::string& Bytes() const { return m_bytes; }
    size_t Size() const { return m_bytes.size(); }

private:
    SnapshotBytes& Little(uint64_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            m_bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        return *this;
    }

    std::string m_bytes;
};
