#include "transfer/ApplyConflictName.h"

#include <string>

#include "engine/platform/FileMetadata.h"

namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// The stem shortened, whole characters at a time, until the name fits a
// folder entry; a stem of one character is kept whatever the length.
std::u16string_view FittingStem(std::u16string_view stem, const CString& rest)
{
    const size_t restBytes = rest.ToFileName().size();
    while (stem.size() > 1 && CString(stem).ToFileName().size() + restBytes > ENTRY_NAME_MAX) {
        stem.remove_suffix(1);
        if (stem.size() > 1 && IsHighSurrogate(stem.back()))
            stem.remove_suffix(1);
    }
    return stem;
}

}  // namespace

CString ConflictName(std::u16string_view name, std::u16string_view date, int attempt, bool folder)
{
    const size_t dot = folder ? name.npos : name.rfind(u'.');
    const size_t stemEnd = dot == name.npos || dot == 0 ? name.size() : dot;
    CString marker = CString(u" (конфликт ") + date;
    if (attempt > 1) {
        const std::string number = " " + std::to_string(attempt);
        marker += CString::FromUtf8(number);
    }
    marker += u')';
    const CString rest = marker + name.substr(stemEnd);
    return CString(FittingStem(name.substr(0, stemEnd), rest)) + rest;
}
