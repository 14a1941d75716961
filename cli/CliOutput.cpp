#include "cli/CliOutput.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "cli/Commands.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendNumber(std::string& out, long long value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

void AppendCodePoint(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

void AppendByteEscape(std::string& out, unsigned byte)
{
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

}  // namespace

void AppendEscaped(std::string& out, std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        switch (unit) {
        case u'\\': out += "\\\\"; continue;
        case u'\t': out += "\\t"; continue;
        case u'\r': out += "\\r"; continue;
        case u'\n': out += "\\n"; continue;
        default: break;
        }
        if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            AppendCodePoint(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
            AppendByteEscape(out, unit - 0xDC00u);  // a byte of a name that was not UTF-8
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // Any other lone surrogate: the bytes the system would be given, escaped.
            AppendByteEscape(out, 0xE0u | (unit >> 12));
            AppendByteEscape(out, 0x80u | ((unit >> 6) & 0x3Fu));
            AppendByteEscape(out, 0x80u | (unit & 0x3Fu));
        } else {
            AppendCodePoint(out, unit);
        }
    }
}

std::string Escaped(std::u16string_view text)
{
    std::string out;
    AppendEscaped(out, text);
    return out;
}

void COutput::Line(std::string_view text)
{
    m_buffer.append(text);
    m_buffer += '\n';
    FlushIfFull();
}

void COutput::Entry(int index, const CAttributes& item)
{
    std::string& out = m_buffer;
    AppendNumber(out, index);
    out += '\t';
    AppendNumber(out, item.m_nParent);
    out += '\t';
    AppendNumber(out, item.m_nFirstChild);
    out += "\t0x";
    for (int shift = 28; shift >= 0; shift -= 4)
        out += kHex[(item.m_dwAttributes >> shift) & 0xF];
    out += '\t';
    AppendNumber(out, item.m_tCreated);
    out += '\t';
    AppendNumber(out, item.m_tModified);
    out += '\t';
    AppendNumber(out, item.m_nSize);
    out += '\t';
    for (const unsigned char byte : item.m_Digest) {
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    out += '\t';
    AppendEscaped(out, item.NameView());
    out += '\t';
    AppendEscaped(out, item.PathView());
    out += '\n';
    FlushIfFull();
}

void COutput::Table(const CItemTable& table)
{
    for (int i = 0; i < table.GetSize(); ++i)
        Entry(i, table[i]);
}

void COutput::FlushIfFull()
{
    if (m_buffer.size() >= kFlushAt)
        Flush();
}

void COutput::Flush()
{
    if (!m_buffer.empty())
        std::fwrite(m_buffer.data(), 1, m_buffer.size(), stdout);
    m_buffer.clear();
    std::fflush(stdout);
}

void PrintError(std::string_view message)
{
    std::fprintf(stderr, "tarvik-cli: %.*s\n", static_cast<int>(message.size()), message.data());
}

int UsageError(std::string_view message)
{
    PrintError(message);
    return EXIT_USAGE;
}

void PrintFileError(std::string_view context, const CString& path, int error)
{
    PrintError(std::string(context) + " \"" + Escaped(path) + "\": " + std::strerror(error));
}

std::string WithNumber(std::string_view before, long long number, std::string_view after)
{
    std::string out(before);
    AppendNumber(out, number);
    out.append(after);
    return out;
}
