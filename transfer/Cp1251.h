#pragma once
// Windows-1251 (Cyrillic), the code page of the deletion script for a
// Windows target. The project's own table: the process locale is never
// changed for it.

#include <optional>
#include <string>
#include <string_view>

// The byte for a character, or nothing when the code page has none.
std::optional<unsigned char> ToCp1251(char16_t ch);

// Appends the text's bytes; false (and nothing appended) when a character
// has no byte.
bool AppendCp1251(std::string& out, std::u16string_view text);
