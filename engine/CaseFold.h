#pragma once
// Letter case as a case-insensitive target sees it: Unicode simple case
// folding of the Latin letters (Basic Latin, Latin-1, Latin Extended-A and
// Additional, fullwidth), the basic Greek ones and the Cyrillic ones, on
// which the NTFS upcase table and the vfat and exFAT drivers agree. Other
// code units are their own folding.

#include <string>
#include <string_view>

char16_t FoldCase(char16_t ch);
std::u16string FoldCase(std::u16string_view text);
