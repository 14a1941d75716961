#include "transfer/BatchScript.h"

#include <optional>

#include "transfer/Cp1251.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool IsNameable(char16_t ch)
{
    if (ch < 0x20 || ch == 0x7F)
        return false;
    return std::u16string_view(u"\"*?<>|").find(ch) == std::u16string_view::npos;
}

// The path in double quotes, in Windows-1251 with every % doubled.
std::optional<std::string> QuotedPath(std::u16string_view path)
{
    std::string quoted = "\"";
    for (const char16_t ch : path) {
        const auto byte = ToCp1251(ch);
        if (!byte || !IsNameable(ch))
            return std::nullopt;
        quoted += static_cast<char>(*byte);
        if (ch == u'%')
            quoted += '%';
    }
    quoted += '"';
    return quoted;
}

}  // namespace

CBatchScript::CBatchScript() : m_text("CHCP 1251") {}

bool CBatchScript::Add(std::u16string_view path, bool folder)
{
    const auto quoted = QuotedPath(path);
    if (!quoted)
        return false;
    if (folder) {
        Line("DEL /F /S /Q ", *quoted);
        Line("RMDIR /S /Q ", *quoted);
    } else {
        Line("DEL /F /Q ", *quoted);
    }
    return true;
}

void CBatchScript::Line(std::string_view command, const std::string& quotedPath)
{
    m_text += kLineEnd;
    m_text += command;
    m_text += quotedPath;
}

std::string CBatchScript::Finish() const
{
    std::string text = m_text;
    text += kLineEnd;
    text += "DEL RemoveFiles.bat";
    text += kLineEnd;
    text += "pause";
    return text;
}
