// The project's Windows-1251 table against the C library's converter.

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>

#include "transfer/Cp1251.h"

namespace {

// Puts the 65536 UTF-16 code units through ToCp1251 and, surrogates apart, through iconv, and
// expects the same byte or the same refusal; then checks that AppendCp1251 leaves its target as it
// was when a text fails. The loop shares one converter, so LibraryByte resets it before each unit.
std::optional<unsigned char> LibraryByte(iconv_t converter, char16_t ch)
{
    // Low byte first, to match the UTF-16LE converter: U+0416 goes in as 16 04.
    char in[2] = {static_cast<char>(ch & 0xFF), static_cast<char>(ch >> 8)};
    char out[8];
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = sizeof in;
    size_t outLeft = sizeof out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || outPtr - out != 1)
        return std::nullopt;
    return static_cast<unsigned char>(out[0]);
}

TEST(Cp1251Test, EveryCodeUnitMapsAsTheLibraryMapsIt)
{
    const iconv_t converter = iconv_open("CP1251", "UTF-16LE");
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
    int mapped = 0;
    for (unsigned unit = 0; unit < 0x10000; ++unit) {
        const auto ch = static_cast<char16_t>(unit);
        // A lone surrogate is no character, so only our table is asked, and it must refuse.
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            EXPECT_FALSE(ToCp1251(ch)) << std::hex << unit;
            continue;
        }
        const auto ours = ToCp1251(ch);
        EXPECT_EQ(ours, LibraryByte(converter, ch)) << std::hex << unit;
        mapped += ours.has_value();
    }
    iconv_close(converter);
    EXPECT_EQ(mapped, 255) << "every byte but 0x98";
}

TEST(Cp1251Test, AppendsWholeTextsOrNothing)
{
    std::string out = "x";
    EXPECT_TRUE(AppendCp1251(out, u"Ёж"));
    EXPECT_EQ(out, "x\xA8\xE6");
    // The ü has no byte in Windows-1251, so the "ok" before it must not stay behind either.
    EXPECT_FALSE(AppendCp1251(out, u"ok\u00FC"));
    EXPECT_EQ(out, "x\xA8\xE6");
}

}  // namespace
