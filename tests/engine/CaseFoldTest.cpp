// Case folding against the C library's lower case of the UTF-8 locale, which
// is simple case folding but for a few letters.

#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <map>

#include "engine/CaseFold.h"

namespace {

TEST(CaseFoldTest, FoldsLikeTheLibrarysLowerCaseOverLatinGreekAndCyrillic)
{
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    ASSERT_NE(utf8, locale_t{});
    // Where simple folding is not the lower case.
    const std::map<char16_t, char16_t> folding = {
        {0xB5, 0x3BC},   // MICRO SIGN
        {0x130, 0x130},  // I WITH DOT ABOVE: only full and Turkic folding
        {0x17F, u's'},   // LONG S
        {0x3C2, 0x3C3},  // FINAL SIGMA
        {0x1E9B, 0x1E61},
    };
    const std::pair<char16_t, char16_t> ranges[] = {
        {0x0000, 0x017F}, {0x0386, 0x03AB}, {0x03C2, 0x03C2}, {0x0400, 0x052F}, {0x1E00, 0x1EFF}, {0xFF21, 0xFF5A}};
    for (const auto& [first, last] : ranges) {
        for (unsigned unit = first; unit <= last; ++unit) {
            const auto ch = static_cast<char16_t>(unit);
            const auto found = folding.find(ch);
            const auto expected = found != folding.end() ? found->second : static_cast<char16_t>(towlower_l(ch, utf8));
            EXPECT_EQ(FoldCase(ch), expected) << std::hex << unit;
        }
    }
    freelocale(utf8);
    EXPECT_EQ(FoldCase(u'\u212A'), u'k');       // KELVIN SIGN
    EXPECT_EQ(FoldCase(u'\u212B'), u'\u00E5');  // ANGSTROM SIGN
}

TEST(CaseFoldTest, TextsThatDifferOnlyInCaseFoldAlike)
{
    EXPECT_EQ(FoldCase(u"Фото ЁЛКА Straße Ґанок"), FoldCase(u"фОТО ёлка STRAßE ґАНОК"));
    EXPECT_NE(FoldCase(u"straße"), FoldCase(u"STRASSE"));  // no full folding
    EXPECT_EQ(FoldCase(u"\U0001F600A"), u"\U0001F600a");   // surrogates stay as they are
}

}  // namespace
