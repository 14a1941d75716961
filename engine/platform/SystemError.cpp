/*
 * Keeps a last error for each thread, apart from errno so that later library calls leave it alone,
 * and turns it into a message.
 */
#include "engine/platform/SystemError.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/platform/SystemPath.h"

namespace {
thread_local int t_lastError = 0;
constexpr int kMessageRoom = 255;  // code units
}  // namespace

int GetLastError() { return t_lastError; }
void SetLastError(int error) { t_lastError = error; }

bool ToSystemPath(const CString& path, std::string& bytes)
{
    // A NUL would end the path early for the system and name another entry.
    if (path.Str().find(u'\0') != std::u16string::npos) {
        SetLastError(ENOENT);
        return false;
    }
    bytes = path.ToFileName();
    return true;
}

CString FormatSystemError(int error)
{
    char buffer[512];
    // GNU strerror_r returns the text, in the buffer or static.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    CString line = u"Ошибка " + CString::FromUtf8(std::to_string(error)) + u": " + CString::FromUtf8(text);
    if (line.GetLength() > kMessageRoom) {
        int cut = kMessageRoom;
        // With a high surrogate at index 254, the cut moves from 255 to 254, so both halves go.
        const char16_t last = line.GetAt(cut - 1);
        if (last >= 0xD800 && last <= 0xDBFF)
            --cut;  // never split a surrogate pair
        line = line.Left(cut);
    }
    return line;
}

CString FormatSystemError() { return FormatSystemError(GetLastError()); }
