/*
 * Checks that names on disk survive the way into UTF-16 and back byte for byte, even when they are
 * not valid UTF-8, and that searching and cutting use zero-based positions with -1 for not found.
 */
#include <gtest/gtest.h>

#include "engine/platform/CString.h"

TEST(CStringTest, FileNamesRoundTripWhateverTheirBytes)
{
    for (const std::string bytes : {"plain", "Отчёт 2024.txt", "bad\xff\xfe name", "\xed\xa0\x80", "caf\xc3", "\xf0\x9f\x98\x80",
                                    "\xc0\xaf", "\xf4\x90\x80\x80", "tail\xe2\x82"}) {
        EXPECT_EQ(CString::FromFileName(bytes).ToFileName(), bytes) << bytes;
    }
}

TEST(CStringTest, DecodesUtf8AndEscapesEveryOtherByte)
{
    EXPECT_EQ(CString::FromFileName("Ж").Str(), u"Ж");
    EXPECT_EQ(CString::FromFileName("\xf0\x9f\x98\x80").Str(), u"\U0001F600");
    // Each undecodable byte becomes one lone surrogate U+DC00 + byte.
    EXPECT_EQ(CString::FromFileName("a\xff").Str(), std::u16string(u"a") + char16_t(0xDCFF));
    // These bytes would encode the surrogate U+D800, which UTF-8 forbids, so each is escaped on
    // its own.
    EXPECT_EQ(CString::FromFileName("\xed\xa0\x80").Str(), (std::u16string{0xDCED, 0xDCA0, 0xDC80}));
    // An overlong form is not valid UTF-8.
    EXPECT_EQ(CString::FromFileName("\xc0\xaf").Str(), (std::u16string{0xDCC0, 0xDCAF}));
}

TEST(CStringTest, SearchingAndCutting)
{
    const CString path(u"/a/b/a/c");
    EXPECT_EQ(path.Find(u"/a"), 0);
    EXPECT_EQ(path.Find(u"/a", 1), 4);
    EXPECT_EQ(path.Find(u"x"), -1);
    EXPECT_EQ(path.ReverseFind(u'/'), 6);
    EXPECT_EQ(path.Left(4), CString(u"/a/b"));
    EXPECT_EQ(path.Mid(6), CString(u"/c"));
    EXPECT_EQ(path.Mid(2, 2), CString(u"/b"));
    EXPECT_EQ(path.Mid(99), CString());
    // The path has 8 units, so 7 is the last valid position. Mid above is lenient beyond the end,
    // GetAt is not.
    EXPECT_THROW(path.GetAt(8), std::out_of_range);
}
