/*
 * Checks how an item record stores its name and path: empty texts as null pointers, copies with
 * texts of their own, moves that hand the pointer over. The two texts can share one buffer, so
 * setting, cutting or clearing one must leave the other intact. A record built from a listing
 * entry is checked as well.
 */
#include <gtest/gtest.h>

#include "engine/Attributes.h"
#include "engine/platform/DirectoryListing.h"

TEST(AttributesTest, EmptyTextsAreNullAndReadAsEmpty)
{
    CAttributes item;
    item.SetName(u"");
    EXPECT_EQ(item.m_pszName, nullptr);
    EXPECT_EQ(item.m_nNameLen, 0);
    EXPECT_EQ(item.GetName(), CString());
    const CAttributes copy(item);
    EXPECT_EQ(copy.m_pszName, nullptr);
    EXPECT_EQ(copy.m_pszPath, nullptr);
}

TEST(AttributesTest, CopiesOwnTheirTextsAndMovesHandThemOver)
{
    CAttributes item;
    item.SetName(u"Отчёт.txt");
    item.SetPath(u"/data/Отчёт.txt");
    // One nonzero byte, even the last, is enough to count as a digest.
    item.m_Digest[15] = 9;
    CAttributes copy = item;
    EXPECT_NE(copy.m_pszName, item.m_pszName);
    EXPECT_EQ(copy.GetPath(), CString(u"/data/Отчёт.txt"));
    // The length leaves out the terminator, which still has to follow the text.
    EXPECT_EQ(copy.m_pszPath[copy.m_nPathLen], u'\0');
    EXPECT_TRUE(copy.HasDigest());

    // Kept to prove that the move passes on the same buffer instead of copying it.
    const char16_t* text = item.m_pszPath;
    CAttributes moved = std::move(item);
    EXPECT_EQ(moved.m_pszPath, text);
    copy = moved;
    EXPECT_EQ(copy.GetName(), moved.GetName());
    copy.ClearDigest();
    EXPECT_FALSE(copy.HasDigest());
}

TEST(AttributesTest, AddFoundItemBuildsTheRecordFromTheListing)
{
    CItemTable table;
    CFindData entry;
    entry.attrib = 0x10;
    entry.time_create = -1;
    entry.time_write = 1700000000;
    entry.size = 0;
    entry.name = CString(u"docs");
    // The result is the new item's index. The parent 4 is stored as given, although the table
    // holds no such item.
    EXPECT_EQ(AddFoundItem(table, u"/root/docs", entry, 4), 0);
    const CAttributes& item = table[0];
    EXPECT_EQ(item.m_dwAttributes, 0x10u);
    EXPECT_EQ(item.m_tCreated, -1);
    EXPECT_EQ(item.m_tModified, 1700000000);
    EXPECT_EQ(item.m_nParent, 4);
    EXPECT_EQ(item.m_nFirstChild, -1);
    EXPECT_FALSE(item.HasDigest());
    EXPECT_EQ(item.GetName(), CString(u"docs"));
    EXPECT_EQ(item.GetPath(), CString(u"/root/docs"));
    EXPECT_EQ(item.m_bChanged, 0);
    EXPECT_EQ(item.m_bVanished, 0);
}

TEST(AttributesTest, TextsInOneBufferStayIndependentTexts)
{
    CAttributes item;
    item.SetTexts(u"a.txt", u"/root/a.txt");
    EXPECT_EQ(item.GetName(), CString(u"a.txt"));
    EXPECT_EQ(item.GetPath(), CString(u"/root/a.txt"));
    EXPECT_EQ(item.m_pszName[item.m_nNameLen], u'\0');

    CAttributes copy = item;
    item.SetPath(u"/elsewhere/a.txt");  // the name outlives the buffer it shared
    EXPECT_EQ(item.GetName(), CString(u"a.txt"));
    item.SetName(u"b");
    EXPECT_EQ(item.GetPath(), CString(u"/elsewhere/a.txt"));
    EXPECT_EQ(copy.GetName(), CString(u"a.txt"));
    EXPECT_EQ(copy.GetPath(), CString(u"/root/a.txt"));

    // Stores the name and returns room for a path of 8 units, which the caller fills; CutPath(4)
    // then shortens "/p/n/xyz" to "/p/n".
    char16_t* room = copy.PrepareTexts(u"n", 8);
    std::char_traits<char16_t>::copy(room, u"/p/n/xyz", 8);
    copy.CutPath(4);
    EXPECT_EQ(copy.GetPath(), CString(u"/p/n"));
    EXPECT_EQ(copy.GetName(), CString(u"n"));
    copy.CutPath(0);
    EXPECT_EQ(copy.m_pszPath, nullptr);
    EXPECT_EQ(copy.GetName(), CString(u"n"));
    copy.ClearTexts();
    EXPECT_EQ(copy.m_pszName, nullptr);
}
