#pragma once
// MD5 (RFC 1321): initialise, add bytes, finish. The digest comes out in
// the standard byte order.

#include <cstddef>
#include <cstdint>

class CMd5 {
public:
    CMd5() { Init(); }
    void Init();
    void Update(const void* data, size_t size);
    // Writes the 16 digest bytes; the object must be initialised again before reuse.
    void Final(unsigned char digest[16]);

private:
    void Transform(const unsigned char* blocks, size_t count);

    uint32_t m_state[4];
    uint64_t m_nBytes;
    unsigned char m_buffer[64];
};
