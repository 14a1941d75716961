/*
 * Computes an MD5 digest over bytes that arrive in pieces of any length. Update hands blocks to
 * Transform, which mixes them into m_state, and Final sends its padding through Update too, so one
 * path handles all input. m_nBytes also tells how full m_buffer is: its value modulo 64 is the
 * number of bytes waiting there. The order is Init (run by the constructor), any number of Update
 * calls, then Final.
 */
#include "store/Md5.h"

#include <cstring>

// Whole 64-byte blocks are taken straight from the caller's buffer; only a
// partial block at either end goes through m_buffer. The state stays in
// locals across all blocks of one call.

namespace {

// In little-endian memory the four words are the bytes 01 23 45 67, 89 ab cd ef, fe dc ba 98 and
// 76 54 32 10.
constexpr uint32_t kInitA = 0x67452301;
constexpr uint32_t kInitB = 0xefcdab89;
constexpr uint32_t kInitC = 0x98badcfe;
constexpr uint32_t kInitD = 0x10325476;
constexpr size_t kBlock = 64;

// s must lie between 1 and 31, as a shift by 32 is undefined; the steps below pass 4 to 23.
inline uint32_t RotateLeft(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

inline uint32_t LoadWord(const unsigned char* p)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "MD5 words are read in host order");
    uint32_t w;
    // Update passes pointers into the caller's data at any offset, so p may be unaligned; memcpy
    // allows that where a cast to uint32_t* would not.
    std::memcpy(&w, p, sizeof w);
    return w;
}

inline void StoreWord(unsigned char* p, uint32_t w)
{
    // Puts the low byte first, which relies on the byte order asserted in LoadWord.
    std::memcpy(p, &w, sizeof w);
}

// F(x,y,z) = (x & y) | (~x & z), written with one fewer dependent step.
inline void StepF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t)
{
    // Each bit of b picks the bit of c (1) or of d (0). c ^ d needs no b, the result of the step
    // just before.
    a += (((c ^ d) & b) ^ d) + x + t;
    a = RotateLeft(a, s) + b;
}

// G(x,y,z) = (x & z) | (y & ~z): the two halves never overlap, so they are
// added separately and the part that waits for b comes last.
inline void StepG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t)
{
    a += (~d & c) + x + t;
    a += d & b;
    a = RotateLeft(a, s) + b;
}

inline void StepH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t)
{
    a += (b ^ c ^ d) + x + t;
    a = RotateLeft(a, s) + b;
}

inline void StepI(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t)
{
    // ~d covers all 32 bits because the operands are uint32_t; a wider type would bring in extra
    // high bits.
    a += (c ^ (b | ~d)) + x + t;
    a = RotateLeft(a, s) + b;
}

}  // namespace

void CMd5::Init()
{
    m_state[0] = kInitA;
    m_state[1] = kInitB;
    m_state[2] = kInitC;
    m_state[3] = kInitD;
    m_nBytes = 0;
}

// With 60 bytes waiting and 100 arriving, 4 complete the buffered block, 64 are hashed in place
// and 32 stay in m_buffer, matching 160 % 64.
void CMd5::Update(const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Must be taken before m_nBytes grows, since it is the fill level left by the earlier calls.
    size_t used = static_cast<size_t>(m_nBytes % kBlock);
    m_nBytes += size;
    if (used != 0) {
        size_t take = kBlock - used;
        // Still short of a block: 10 waiting and 20 new make 30, and nothing is hashed yet.
        if (size < take) {
            std::memcpy(m_buffer + used, bytes, size);
            return;
        }
        std::memcpy(m_buffer + used, bytes, take);
        Transform(m_buffer, 1);
        bytes += take;
        size -= take;
    }
    size_t whole = size / kBlock;
    if (whole != 0) {
        Transform(bytes, whole);
        bytes += whole * kBlock;
        size -= whole * kBlock;
    }
    // At most 63 bytes are left and m_buffer holds nothing pending, so they go to its start.
    if (size != 0)
        std::memcpy(m_buffer, bytes, size);
}

// Pads with 0x80, zeros and the 64-bit message length so that the total ends on a block boundary;
// the last Transform then leaves the digest in m_state.
void CMd5::Final(unsigned char digest[16])
{
    // Taken before the padding goes through Update, which would count it as message bytes.
    uint64_t bitCount = m_nBytes * 8;
    size_t used = static_cast<size_t>(m_nBytes % kBlock);
    unsigned char padding[2 * kBlock] = {0x80};
    // The zeros must stop 8 bytes short of a block's end. With 10 bytes used, 46 of padding and 8
    // of length fill the block; with 60 used there is no room, so 60 of padding and 8 of length
    // reach the end of the next one. The largest case, 56 used, takes 72 bytes of the array.
    size_t padLength = (used < 56 ? 56 : 56 + kBlock) - used;
    // The length goes out low byte first.
    for (int i = 0; i < 8; ++i)
        padding[padLength + i] = static_cast<unsigned char>(bitCount >> (8 * i));
    uint64_t savedBytes = m_nBytes;
    Update(padding, padLength + 8);
    // Update added the padding to the count; this brings back the message length.
    m_nBytes = savedBytes;
    for (int i = 0; i < 4; ++i)
        StoreWord(digest + 4 * i, m_state[i]);
}

// Reads count * 64 bytes from blocks and updates m_state once, at the end.
void CMd5::Transform(const unsigned char* blocks, size_t count)
{
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (; count != 0; --count, blocks += kBlock) {
        const uint32_t x0 = LoadWord(blocks + 0), x1 = LoadWord(blocks + 4),
                       x2 = LoadWord(blocks + 8), x3 = LoadWord(blocks + 12),
                       x4 = LoadWord(blocks + 16), x5 = LoadWord(blocks + 20),
                       x6 = LoadWord(blocks + 24), x7 = LoadWord(blocks + 28),
                       x8 = LoadWord(blocks + 32), x9 = LoadWord(blocks + 36),
                       x10 = LoadWord(blocks + 40), x11 = LoadWord(blocks + 44),
                       x12 = LoadWord(blocks + 48), x13 = LoadWord(blocks + 52),
                       x14 = LoadWord(blocks + 56), x15 = LoadWord(blocks + 60);
        // Kept for the additions after the four rounds.
        const uint32_t aa = a, bb = b, cc = c, dd = d;

        // Each step changes only its first argument, and the next call takes that one as its b.
        // The names rotate instead of the values, so the order of the calls matters. This round
        // takes the words in order.
        StepF(a, b, c, d, x0, 7, 0xd76aa478);
        StepF(d, a, b, c, x1, 12, 0xe8c7b756);
        StepF(c, d, a, b, x2, 17, 0x242070db);
        StepF(b, c, d, a, x3, 22, 0xc1bdceee);
        StepF(a, b, c, d, x4, 7, 0xf57c0faf);
        StepF(d, a, b, c, x5, 12, 0x4787c62a);
        StepF(c, d, a, b, x6, 17, 0xa8304613);
        StepF(b, c, d, a, x7, 22, 0xfd469501);
        StepF(a, b, c, d, x8, 7, 0x698098d8);
        StepF(d, a, b, c, x9, 12, 0x8b44f7af);
        StepF(c, d, a, b, x10, 17, 0xffff5bb1);
        StepF(b, c, d, a, x11, 22, 0x895cd7be);
        StepF(a, b, c, d, x12, 7, 0x6b901122);
        StepF(d, a, b, c, x13, 12, 0xfd987193);
        StepF(c, d, a, b, x14, 17, 0xa679438e);
        StepF(b, c, d, a, x15, 22, 0x49b40821);

        // The word index moves on by 5 modulo 16, starting at 1: 1, 6, 11, 0.
        StepG(a, b, c, d, x1, 5, 0xf61e2562);
        StepG(d, a, b, c, x6, 9, 0xc040b340);
        StepG(c, d, a, b, x11, 14, 0x265e5a51);
        StepG(b, c, d, a, x0, 20, 0xe9b6c7aa);
        StepG(a, b, c, d, x5, 5, 0xd62f105d);
        StepG(d, a, b, c, x10, 9, 0x02441453);
        StepG(c, d, a, b, x15, 14, 0xd8a1e681);
        StepG(b, c, d, a, x4, 20, 0xe7d3fbc8);
        StepG(a, b, c, d, x9, 5, 0x21e1cde6);
        StepG(d, a, b, c, x14, 9, 0xc33707d6);
        StepG(c, d, a, b, x3, 14, 0xf4d50d87);
        StepG(b, c, d, a, x8, 20, 0x455a14ed);
        StepG(a, b, c, d, x13, 5, 0xa9e3e905);
        StepG(d, a, b, c, x2, 9, 0xfcefa3f8);
        StepG(c, d, a, b, x7, 14, 0x676f02d9);
        StepG(b, c, d, a, x12, 20, 0x8d2a4c8a);

        // Here the index starts at 5 and moves on by 3: 5, 8, 11, 14, 1.
        StepH(a, b, c, d, x5, 4, 0xfffa3942);
        StepH(d, a, b, c, x8, 11, 0x8771f681);
        StepH(c, d, a, b, x11, 16, 0x6d9d6122);
        StepH(b, c, d, a, x14, 23, 0xfde5380c);
        StepH(a, b, c, d, x1, 4, 0xa4beea44);
        StepH(d, a, b, c, x4, 11, 0x4bdecfa9);
        StepH(c, d, a, b, x7, 16, 0xf6bb4b60);
        StepH(b, c, d, a, x10, 23, 0xbebfbc70);
        StepH(a, b, c, d, x13, 4, 0x289b7ec6);
        StepH(d, a, b, c, x0, 11, 0xeaa127fa);
        StepH(c, d, a, b, x3, 16, 0xd4ef3085);
        StepH(b, c, d, a, x6, 23, 0x04881d05);
        StepH(a, b, c, d, x9, 4, 0xd9d4d039);
        StepH(d, a, b, c, x12, 11, 0xe6db99e5);
        StepH(c, d, a, b, x15, 16, 0x1fa27cf8);
        StepH(b, c, d, a, x2, 23, 0xc4ac5665);

        // The last round starts at 0 and moves on by 7: 0, 7, 14, 5.
        StepI(a, b, c, d, x0, 6, 0xf4292244);
        StepI(d, a, b, c, x7, 10, 0x432aff97);
        StepI(c, d, a, b, x14, 15, 0xab9423a7);
        StepI(b, c, d, a, x5, 21, 0xfc93a039);
        StepI(a, b, c, d, x12, 6, 0x655b59c3);
        StepI(d, a, b, c, x3, 10, 0x8f0ccc92);
        StepI(c, d, a, b, x10, 15, 0xffeff47d);
        StepI(b, c, d, a, x1, 21, 0x85845dd1);
        StepI(a, b, c, d, x8, 6, 0x6fa87e4f);
        StepI(d, a, b, c, x15, 10, 0xfe2ce6e0);
        StepI(c, d, a, b, x6, 15, 0xa3014314);
        StepI(b, c, d, a, x13, 21, 0x4e0811a1);
        StepI(a, b, c, d, x4, 6, 0xf7537e82);
        StepI(d, a, b, c, x11, 10, 0xbd3af235);
        StepI(c, d, a, b, x2, 15, 0x2ad7d2bb);
        StepI(b, c, d, a, x9, 21, 0xeb86d391);

        // Adding the block's starting values keeps the block from being undone by running the
        // steps backwards; the sums wrap modulo 2^32.
        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    m_state[0] = a;
    m_state[1] = b;
    m_state[2] = c;
    m_state[3] = d;
}
