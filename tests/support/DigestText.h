#pragma once
// Digests as 32 lowercase hex digits, the form md5sum prints.

#include <string>

inline std::string DigestText(const unsigned char* digest)
{
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}
