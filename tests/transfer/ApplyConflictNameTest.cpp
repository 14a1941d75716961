// The names under which the apply keeps a target's own version.

#include <gtest/gtest.h>

#include "transfer/ApplyConflictName.h"

TEST(ApplyConflictNameTest, TheMarkerGoesBeforeTheExtension)
{
    const struct {
        const char16_t* name;
        int attempt;
        bool folder;
        const char* expected;
    } cases[] = {
        {u"report.txt", 1, false, "report (конфликт 2026-12-22).txt"},
        {u"archive.tar.gz", 1, false, "archive.tar (конфликт 2026-12-22).gz"},
        {u"README", 1, false, "README (конфликт 2026-12-22)"},
        {u".bashrc", 1, false, ".bashrc (конфликт 2026-12-22)"},
        {u"photos.2026", 1, true, "photos.2026 (конфликт 2026-12-22)"},
        {u"report.txt", 3, false, "report (конфликт 2026-12-22 3).txt"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ConflictName(test.name, u"2026-12-22", test.attempt, test.folder).ToFileName(), test.expected);
}

// The name must still be one the file system takes: the stem gives way,
// whole characters at a time, and the marker and extension stay.
TEST(ApplyConflictNameTest, ALongNameIsShortenedToFitTheFileSystem)
{
    std::u16string cyrillic(124, u'д');
    std::u16string emoji;
    for (int k = 0; k < 60; ++k)
        emoji += u"\U0001F600";
    for (const std::u16string& stem : {cyrillic, emoji, std::u16string(250, u'n')}) {
        const std::string name = ConflictName(stem + u".txt", u"2026-12-22", 2, false).ToFileName();
        const std::string marker = " (конфликт 2026-12-22 2).txt";
        EXPECT_LE(name.size(), 255u) << name;
        ASSERT_GT(name.size(), marker.size());
        EXPECT_EQ(name.substr(name.size() - marker.size()), marker);
        const std::string kept = name.substr(0, name.size() - marker.size());
        EXPECT_EQ(CString::FromFileName(kept).ToFileName(), kept) << "a character was cut in half";
        EXPECT_EQ(CString(stem).ToFileName().substr(0, kept.size()), kept);
        EXPECT_GT(name.size(), 255u - 4) << "shortened more than needed: " << name;
    }
}
