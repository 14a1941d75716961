/*
 * Keeps the expected content of each fixture file as data and turns an entry into the CAttributes
 * record that tests save or compare with a loaded one. The list is built once, on the first call
 * of Fixtures(), and shared by reference. Tests pick some fixtures by position, so a new one
 * belongs at the end.
 */
#pragma once
// The snapshot files of tests/store/fixtures, written by an independent
// writer, and the tables they hold (transcribed from their JSON).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Attributes.h"

// The links are indexes into the same list, -1 for none: in windows-tree, Docs has first child 3
// and entry 3 has parent 0. A folder without children can point one past the end, as entry 2 of
// the three in posix-tree does.
struct FixtureEntry {
    uint32_t attributes;
    int64_t created;
    int64_t modified;
    uint32_t size;
    int32_t parent;
    int32_t firstChild;
    // Only the first 8 digits may differ from 0, because a loaded record has no more than four
    // digest bytes.
    const char* digest;  // 32 hex digits
    const char16_t* name;
    const char16_t* path;
};

struct Fixture {
    const char* file;
    const char16_t* root;
    int32_t folders;
    int32_t files;
    std::vector<FixtureEntry> entries;
};

inline const std::vector<Fixture>& Fixtures()
{
    static const std::vector<Fixture> fixtures = {
        {"empty-root.fsi", u"", 0, 0, {}},
        {"posix-tree.fsi",
         u"/srv/data",
         2,
         1,
         {
             {16, 1700000000, 1700000000, 0, -1, 2, "00000000000000000000000000000000", u"x y", u"/srv/data/x y"},
             {2, -1, 1700000001, 3, -1, -1, "00000000000000000000000000000000", u".hidden", u"/srv/data/.hidden"},
             {16, 1700000002, 1700000002, 0, 0, 3, "00000000000000000000000000000000", u"пусто",
              u"/srv/data/x y/пусто"},
         }},
        {"windows-tree.fsi",
         u"D:\\Work",
         1,
         3,
         {
             {16, 1600000000, 1600000001, 0, -1, 3, "00000000000000000000000000000000", u"Docs", u"D:\\Work\\Docs"},
             {32, 1600000002, 1600000003, 5, -1, -1, "d41d8cd9000000000000000000000000", u"a.txt", u"D:\\Work\\a.txt"},
             {33, -1, 1600000005, 4294967295u, -1, -1, "00000000000000000000000000000000", u"ро.bin",
              u"D:\\Work\\ро.bin"},
             {32, 1600000006, 1600000007, 10, 0, -1, "0cc175b9000000000000000000000000", u"Отчёт 2024.txt",
              u"D:\\Work\\Docs\\Отчёт 2024.txt"},
         }},
    };
    return fixtures;
}

inline std::string FixturePath(const char* file) { return std::string(TARVIK_STORE_FIXTURES) + "/" + file; }

inline void HexToDigest(const char* hex, unsigned char* digest)
{
    // Takes digits and lowercase letters only: 'd' gives 13, so "d4" becomes 13 * 16 + 4 = 212.
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (int i = 0; i < DIGEST_SIZE; ++i)
        digest[i] = static_cast<unsigned char>(nibble(hex[2 * i]) * 16 + nibble(hex[2 * i + 1]));
}

inline CAttributes FixtureRecord(const FixtureEntry& entry)
{
    CAttributes item;
    item.m_dwAttributes = entry.attributes;
    item.m_tCreated = entry.created;
    item.m_tModified = entry.modified;
    item.m_nSize = entry.size;
    item.m_nParent = entry.parent;
    item.m_nFirstChild = entry.firstChild;
    HexToDigest(entry.digest, item.m_Digest);
    item.SetName(entry.name);
    item.SetPath(entry.path);
    return item;
}
