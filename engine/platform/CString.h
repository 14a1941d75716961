#pragma once
// UTF-16 text, as the engine keeps every name and path.
//
// File names on Linux are bytes. FromFileName decodes them as UTF-8 and maps
// every byte that is not part of valid UTF-8 to the lone surrogate
// U+DC00 + byte; ToFileName reverses that, so every name round-trips exactly.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

class CString {
public:
    CString() = default;
    CString(const char16_t* text);  // NUL-terminated; null is the empty text
    CString(const char16_t* text, int length);
    CString(std::u16string_view text) : m_text(text) {}
    CString(std::u16string text) : m_text(std::move(text)) {}

    static CString FromFileName(std::string_view bytes);
    static CString FromUtf8(std::string_view text) { return FromFileName(text); }
    // Bytes for the system: the exact inverse of FromFileName.
    std::string ToFileName() const { return ToFileName(m_text); }
    static std::string ToFileName(std::u16string_view text);
    void AppendFileName(std::string_view bytes);

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    const char16_t* GetString() const { return m_text.c_str(); }
    char16_t GetAt(int index) const;  // checked
    const std::u16string& Str() const { return m_text; }
    std::u16string& Str() { return m_text; }
    operator std::u16string_view() const { return m_text; }

    // -1 when not found.
    int Find(std::u16string_view part, int start = 0) const;
    int Find(char16_t ch, int start = 0) const;
    int ReverseFind(char16_t ch) const;
    CString Left(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    bool StartsWith(std::u16string_view prefix) const { return std::u16string_view(m_text).starts_with(prefix); }

    CString& operator+=(const CString& other) { m_text += other.m_text; return *this; }
    CString& operator+=(std::u16string_view other) { m_text += other; return *this; }
    CString& operator+=(char16_t ch) { m_text += ch; return *this; }
    friend CString operator+(CString a, const CString& b) { a += b; return a; }
    friend CString operator+(CString a, std::u16string_view b) { a += b; return a; }
    friend CString operator+(CString a, const char16_t* b) { a += std::u16string_view(b); return a; }
    friend CString operator+(CString a, char16_t b) { a += b; return a; }
    friend CString operator+(const char16_t* a, const CString& b) { return CString(a) + b; }
    friend bool operator==(const CString& a, const CString& b) = default;
    friend auto operator<=>(const CString& a, const CString& b) = default;
    friend bool operator==(const CString& a, const char16_t* b) { return a.m_text == std::u16string_view(b); }

private:
    std::u16string m_text;
};

// Writes the UTF-8 form of a code point (a lone surrogate gets the
// three-byte form) and returns the end of what it wrote.
char* EncodeUtf8(char32_t codePoint, char* out);

// The separator with which the engine joins and splits paths.
inline constexpr char16_t PATH_SEPARATOR = u'/';
