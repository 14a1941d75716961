/*
 * Converts between the bytes of Linux file names and UTF-16 text, and implements the searches and
 * cuts on that text. Decoding tries one UTF-8 sequence at a time and escapes a byte that starts
 * none; encoding joins surrogate pairs, turns escapes back into bytes and hands the rest to
 * EncodeUtf8. The two directions must agree on the escape range, or names would not survive the
 * round trip. Searches and cuts take int positions and answer out-of-range ones with -1 or clamped
 * text, while GetAt throws.
 */
#include "engine/platform/CString.h"

#include <stdexcept>

namespace {

// Only bytes from 0x80 up can fail to decode, so escapes run from U+DC80 to U+DCFF; 0xFF becomes
// U+DCFF.
constexpr char16_t kEscapeBase = 0xDC00;  // an undecodable byte b becomes U+DC00 + b

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at `pos` and its code point, or 0.
size_t DecodeSequence(std::string_view bytes, size_t pos, char32_t& codePoint)
{
    // The lead byte gives the length and the first bits, and each continuation byte adds six. E2
    // 82 AC starts with 2, grows to 0x82 and ends as 0x20AC.
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    size_t length;
    char32_t minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (pos + length > bytes.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(bytes[pos + k]);
        if (!IsContinuation(byte))
            return 0;
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    // Rejects overlong forms such as E0 80 80, values past the Unicode range such as F4 90 80 80,
    // and encoded surrogates. Accepting surrogates would let two different byte strings decode to
    // the same text.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

// The caller must provide room for up to four bytes; no terminator is written.
char* EncodeUtf8(char32_t codePoint, char* out)
{
    if (codePoint < 0x80) {
        *out++ = static_cast<char>(codePoint);
        return out;
    }
    if (codePoint < 0x800) {
        *out++ = static_cast<char>(0xC0 | (codePoint >> 6));
    } else if (codePoint < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (codePoint >> 12));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (codePoint >> 18));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    }
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    return out;
}

CString::CString(const char16_t* text)
{
    if (text)
        m_text = text;
}

CString::CString(const char16_t* text, int length)
{
    if (text && length > 0)
        m_text.assign(text, static_cast<size_t>(length));
}

void CString::AppendFileName(std::string_view bytes)
{
    m_text.reserve(m_text.size() + bytes.size());
    size_t pos = 0;
    while (pos < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[pos]);
        if (byte < 0x80) {
            m_text += static_cast<char16_t>(byte);
            ++pos;
            continue;
        }
        char32_t codePoint;
        const size_t length = DecodeSequence(bytes, pos, codePoint);
        if (length == 0) {
            // Only this one byte is escaped, and decoding resumes at the next, so a valid sequence
            // right after a bad byte is still recognised.
            m_text += static_cast<char16_t>(kEscapeBase + byte);
            ++pos;
        } else if (codePoint < 0x10000) {
            m_text += static_cast<char16_t>(codePoint);
            pos += length;
        } else {
            // U+1F600 leaves 0xF600, whose upper bits 0x3D give 0xD83D and whose lower ten bits
            // 0x200 give 0xDE00.
            codePoint -= 0x10000;
            m_text += static_cast<char16_t>(0xD800 + (codePoint >> 10));
            m_text += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
            pos += length;
        }
    }
}

CString CString::FromFileName(std::string_view bytes)
{
    CString result;
    result.AppendFileName(bytes);
    return result;
}

std::string CString::ToFileName(std::u16string_view text)
{
    const size_t size = text.size();
    // A surrogate pair takes four bytes but uses two units, so the bound holds for it as well.
    std::string bytes(size * 3, '\0');  // at most three bytes per code unit
    char* out = bytes.data();
    for (size_t i = 0; i < size; ++i) {
        const char16_t unit = text[i];
        if (unit < 0x80) {
            *out++ = static_cast<char>(unit);
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < size && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Pairs are tested before escapes, because the second half of a pair may lie in the
            // escape range. The index moves past that half so it is not encoded twice.
            out = EncodeUtf8(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00), out);
            ++i;
        } else if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
            *out++ = static_cast<char>(unit - kEscapeBase);
        } else {
            out = EncodeUtf8(unit, out);  // other lone surrogates: their three-byte form
        }
    }
    bytes.resize(static_cast<size_t>(out - bytes.data()));
    return bytes;
}

char16_t CString::GetAt(int index) const
{
    if (index < 0 || index >= GetLength())
        throw std::out_of_range("CString::GetAt: index " + std::to_string(index));
    return m_text[static_cast<size_t>(index)];
}

int CString::Find(std::u16string_view part, int start) const
{
    // A start equal to the length is allowed: an empty part is found there, anything else gives
    // -1.
    if (start < 0 || start > GetLength())
        return -1;
    const size_t found = m_text.find(part, static_cast<size_t>(start));
    return found == std::u16string::npos ? -1 : static_cast<int>(found);
}

int CString::Find(char16_t ch, int start) const { return Find(std::u16string_view(&ch, 1), start); }

int CString::ReverseFind(char16_t ch) const
{
    const size_t found = m_text.rfind(ch);
    return found == std::u16string::npos ? -1 : static_cast<int>(found);
}

CString CString::Left(int count) const
{
    if (count <= 0)
        return {};
    // substr stops at the end of the text, so a count beyond it yields the whole text.
    return CString(m_text.substr(0, static_cast<size_t>(count)));
}

CString CString::Mid(int first) const
{
    if (first >= GetLength())
        return {};
    return CString(m_text.substr(static_cast<size_t>(first < 0 ? 0 : first)));
}

CString CString::Mid(int first, int count) const
{
    // A negative start is moved to 0 without shortening the count: Mid(-2, 3) gives the first
    // three units.
    if (first < 0)
        first = 0;
    if (count <= 0 || first >= GetLength())
        return {};
    return CString(m_text.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}
