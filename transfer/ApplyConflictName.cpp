#include "transfer/ApplyConflictName.h"

#include <string>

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
    return CString(name.substr(0, stemEnd)) + marker + name.substr(stemEnd);
}
