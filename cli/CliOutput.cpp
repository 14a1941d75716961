#include "cli/CliOutput.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "cli/Commands.h"
#include "cli/EntryLines.h"
#include "engine/platform/JobThread.h"
#include "transfer/ShellScript.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr size_t kMaxBytesPerUnit = 12;  // a lone surrogate: three \xHH escapes

template <class Number>
char* PutNumber(char* out, Number value)  // sizes are 64-bit unsigned: printed whole
{
    return std::to_chars(out, out + 24, value).ptr;
}

char* PutByteEscape(char* out, unsigned byte)
{
    *out++ = '\\';
    *out++ = 'x';
    *out++ = kHex[byte >> 4];
    *out++ = kHex[byte & 0xF];
    return out;
}

char* PutEscape(char* out, char letter)
{
    *out++ = '\\';
    *out++ = letter;
    return out;
}

bool IsControl(char16_t unit) { return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F); }

// A control character as the bytes of its UTF-8 form, escaped: a terminal
// never sees it, and the escape reads back to the same bytes.
char* PutControl(char* out, char16_t unit)
{
    char bytes[4];
    const char* end = EncodeUtf8(unit, bytes);
    for (const char* byte = bytes; byte != end; ++byte)
        out = PutByteEscape(out, static_cast<unsigned char>(*byte));
    return out;
}

// Where an escaped text goes: a message keeps its backslashes; an entry
// line doubles them; the inside of a shell's $'...' also escapes the quote.
enum class EscapeFor { Message, EntryLine, ShellAnsiQuote };

// Writes the text with every control character escaped (TAB, CR and LF as
// \t, \r, \n) and the backslashes and quotes as `target` needs; room for
// kMaxBytesPerUnit bytes per code unit must be there.
char* PutEscaped(char* out, std::u16string_view text, EscapeFor target)
{
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i) {
        const char16_t unit = text[i];
        // Most names are plain letters: those go out without the cases below.
        if (unit >= 0x20 && unit < 0x7F && unit != u'\\' && unit != u'\'') {
            *out++ = static_cast<char>(unit);
            continue;
        }
        if (unit >= 0xA0 && unit < 0x800) {
            *out++ = static_cast<char>(0xC0 | (unit >> 6));
            *out++ = static_cast<char>(0x80 | (unit & 0x3F));
            continue;
        }
        if (IsControl(unit)) {
            switch (unit) {
            case u'\t': out = PutEscape(out, 't'); break;
            case u'\r': out = PutEscape(out, 'r'); break;
            case u'\n': out = PutEscape(out, 'n'); break;
            default: out = PutControl(out, unit);
            }
        } else if (unit < 0x80) {
            const bool quote = unit == u'\'' && target == EscapeFor::ShellAnsiQuote;
            if ((unit == u'\\' && target != EscapeFor::Message) || quote)
                *out++ = '\\';
            *out++ = static_cast<char>(unit);
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < size && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out = EncodeUtf8(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00), out);
            ++i;
        } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
            out = PutByteEscape(out, unit - 0xDC00u);  // a byte of a name that was not UTF-8
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // Any other lone surrogate: the bytes the system would be given, escaped.
            out = PutByteEscape(out, 0xE0u | (unit >> 12));
            out = PutByteEscape(out, 0x80u | ((unit >> 6) & 0x3Fu));
            out = PutByteEscape(out, 0x80u | (unit & 0x3Fu));
        } else {
            out = EncodeUtf8(unit, out);
        }
    }
    return out;
}

}  // namespace

namespace {

std::string EscapedText(std::u16string_view text, EscapeFor target)
{
    std::string out(text.size() * kMaxBytesPerUnit, '\0');
    out.resize(static_cast<size_t>(PutEscaped(out.data(), text, target) - out.data()));
    return out;
}

}  // namespace

std::string Escaped(std::u16string_view text) { return EscapedText(text, EscapeFor::EntryLine); }

std::string Printable(std::u16string_view text) { return EscapedText(text, EscapeFor::Message); }

std::string ShellQuoted(std::u16string_view text)
{
    std::string printable = Printable(text);
    if (printable == CString(text).ToFileName())
        return ::ShellQuoted(printable);
    // A control character or a byte that is not UTF-8, escaped: bash, ksh and
    // zsh turn the \xHH escapes of $'...' back into the very bytes.
    return "$'" + EscapedText(text, EscapeFor::ShellAnsiQuote) + "'";
}

char* COutput::Reserve(size_t bytes)
{
    if (m_nSize + bytes > m_nCapacity) {
        Flush();
        if (bytes > m_nCapacity) {
            m_nCapacity = bytes;
            m_pData = std::make_unique<char[]>(m_nCapacity);
        }
    }
    return m_pData.get() + m_nSize;
}

void COutput::Line(std::string_view text)
{
    char* out = Reserve(text.size() + 1);
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\n';
    m_nSize += text.size() + 1;
}

size_t EntryLineRoom(const CAttributes& item)
{
    return 160 + (item.NameView().size() + item.PathView().size()) * kMaxBytesPerUnit;
}

char* PutEntryLine(char* out, int index, const CAttributes& item)
{
    out = PutNumber(out, index);
    *out++ = '\t';
    out = PutNumber(out, item.m_nParent);
    *out++ = '\t';
    out = PutNumber(out, item.m_nFirstChild);
    *out++ = '\t';
    *out++ = '0';
    *out++ = 'x';
    for (int shift = 28; shift >= 0; shift -= 4)
        *out++ = kHex[(item.m_dwAttributes >> shift) & 0xF];
    *out++ = '\t';
    out = PutNumber(out, item.m_tCreated);
    *out++ = '\t';
    out = PutNumber(out, item.m_tModified);
    *out++ = '\t';
    out = PutNumber(out, item.m_nSize);
    *out++ = '\t';
    for (const unsigned char byte : item.m_Digest) {
        *out++ = kHex[byte >> 4];
        *out++ = kHex[byte & 0xF];
    }
    *out++ = '\t';
    out = PutEscaped(out, item.NameView(), EscapeFor::EntryLine);
    *out++ = '\t';
    out = PutEscaped(out, item.PathView(), EscapeFor::EntryLine);
    *out++ = '\n';
    return out;
}

void COutput::Entry(int index, const CAttributes& item)
{
    char* const start = Reserve(EntryLineRoom(item));
    m_nSize += static_cast<size_t>(PutEntryLine(start, index, item) - start);
}

void COutput::Table(const CItemTable& table)
{
    if (table.GetSize() < ENTRY_LINES_CHUNK * 2) {
        for (int i = 0; i < table.GetSize(); ++i)
            Entry(i, table[i]);
        return;
    }
    Flush();
    WriteEntryLines(table, std::min(AvailableProcessors(), ENTRY_LINE_THREADS),
                    [](std::string_view lines) { std::fwrite(lines.data(), 1, lines.size(), stdout); });
}

void COutput::Flush()
{
    if (m_nSize > 0)
        std::fwrite(m_pData.get(), 1, m_nSize, stdout);
    m_nSize = 0;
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
    PrintError(std::string(context) + " \"" + Printable(path) + "\": " + std::strerror(error));
}

std::string WithNumber(std::string_view before, long long number, std::string_view after)
{
    return std::string(before) + std::to_string(number) + std::string(after);
}
