#include "engine/CaseFold.h"

namespace {

bool InRange(char16_t ch, char16_t first, char16_t last) { return ch >= first && ch <= last; }

// Blocks where upper and lower case alternate: the capital is at the even
// (or, with `oddCapitals`, the odd) code point, its small letter one above.
char16_t FoldPair(char16_t ch, bool oddCapitals)
{
    return (ch % 2 == 1) == oddCapitals ? static_cast<char16_t>(ch + 1) : ch;
}

char16_t FoldLatin(char16_t ch)
{
    if (InRange(ch, u'A', u'Z') || (InRange(ch, 0xC0, 0xDE) && ch != 0xD7))
        return static_cast<char16_t>(ch + 0x20);
    if (ch == 0xB5)
        return 0x3BC;  // MICRO SIGN folds to the Greek small mu
    if (InRange(ch, 0x100, 0x12F) || InRange(ch, 0x132, 0x137) || InRange(ch, 0x14A, 0x177))
        return FoldPair(ch, false);
    if (InRange(ch, 0x139, 0x148) || InRange(ch, 0x179, 0x17E))
        return FoldPair(ch, true);
    if (ch == 0x178)
        return 0xFF;
    if (ch == 0x17F)
        return u's';  // LONG S
    if (InRange(ch, 0x1E00, 0x1E95) || InRange(ch, 0x1EA0, 0x1EFF))
        return FoldPair(ch, false);
    if (ch == 0x1E9B)
        return 0x1E61;  // LONG S WITH DOT ABOVE
    if (ch == 0x1E9E)
        return 0xDF;  // CAPITAL SHARP S
    if (ch == 0x212A)
        return u'k';  // KELVIN SIGN
    if (ch == 0x212B)
        return 0xE5;  // ANGSTROM SIGN
    if (InRange(ch, 0xFF21, 0xFF3A))
        return static_cast<char16_t>(ch + 0x20);  // fullwidth capitals
    return ch;
}

char16_t FoldGreek(char16_t ch)
{
    if (InRange(ch, 0x391, 0x3A1) || InRange(ch, 0x3A3, 0x3AB))
        return static_cast<char16_t>(ch + 0x20);
    switch (ch) {
    case 0x386: return 0x3AC;
    case 0x388: case 0x389: case 0x38A: return static_cast<char16_t>(ch + 0x25);
    case 0x38C: return 0x3CC;
    case 0x38E: case 0x38F: return static_cast<char16_t>(ch + 0x3F);
    case 0x3C2: return 0x3C3;  // final sigma
    default: return ch;
    }
}

char16_t FoldCyrillic(char16_t ch)
{
    if (InRange(ch, 0x400, 0x40F))
        return static_cast<char16_t>(ch + 0x50);
    if (InRange(ch, 0x410, 0x42F))
        return static_cast<char16_t>(ch + 0x20);
    if (InRange(ch, 0x460, 0x481) || InRange(ch, 0x48A, 0x4BF) || InRange(ch, 0x4D0, 0x52F))
        return FoldPair(ch, false);
    if (ch == 0x4C0)
        return 0x4CF;
    if (InRange(ch, 0x4C1, 0x4CE))
        return FoldPair(ch, true);
    return ch;
}

}  // namespace

char16_t FoldCase(char16_t ch)
{
    if (ch < 0x370 || ch >= 0x1E00)
        return FoldLatin(ch);
    if (ch < 0x400)
        return FoldGreek(ch);
    if (ch < 0x530)
        return FoldCyrillic(ch);
    return ch;
}

std::u16string FoldCase(std::u16string_view text)
{
    std::u16string folded(text);
    for (char16_t& ch : folded)
        ch = FoldCase(ch);
    return folded;
}
