#include <gtest/gtest.h>

#include <string>

#include "store/Md5.h"
#include "tests/support/DigestText.h"

namespace {

std::string Md5Of(const std::string& input, size_t piece = std::string::npos)
{
    CMd5 md5;
    for (size_t at = 0; at < input.size(); at += piece)
        md5.Update(input.data() + at, std::min(piece, input.size() - at));
    unsigned char digest[16];
    md5.Final(digest);
    return DigestText(digest);
}

struct Rfc1321Case {
    const char* input;
    const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
constexpr Rfc1321Case kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

}  // namespace

TEST(Md5Test, Rfc1321Suite)
{
    for (const auto& c : kRfc1321)
        EXPECT_EQ(Md5Of(c.input), c.digest) << '"' << c.input << '"';
}

// Every split of the input must give the digest of the whole: pieces that
// cross block edges, end exactly on them, or fall inside one block.
TEST(Md5Test, PiecesGiveTheDigestOfTheWhole)
{
    std::string input;
    for (int i = 0; i < 1000; ++i)
        input += static_cast<char>(i * 7 + i / 13);
    const std::string whole = Md5Of(input);
    for (size_t piece : {1, 3, 55, 56, 63, 64, 65, 127, 128, 129, 999})
        EXPECT_EQ(Md5Of(input, piece), whole) << "pieces of " << piece;
}

// Lengths around the padding edge (55, 56 and 64 bytes of tail), against
// digests computed by md5sum.
TEST(Md5Test, PaddingEdges)
{
    const struct {
        size_t length;
        const char* digest;
    } cases[] = {
        {55, "ef1772b6dff9a122358552954ad0df65"},
        {56, "3b0c8ac703f828b04c6c197006d17218"},
        {57, "652b906d60af96844ebd21b674f35e93"},
        {63, "b06521f39153d618550606be297466d5"},
        {64, "014842d480b571495a4a0363793f7367"},
        {65, "c743a45e0d2e6a95cb859adae0248435"},
        {119, "8a7bd0732ed6a28ce75f6dabc90e1613"},
        {120, "5f61c0ccad4cac44c75ff505e1f1e537"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Md5Of(std::string(c.length, 'a')), c.digest) << c.length << " bytes";
}

// Past 512 MiB the bit count no longer fits 32 bits; md5sum's answer for
// 512 MiB + 1 zero bytes.
TEST(Md5Test, BitCountBeyondThirtyTwoBits)
{
    const std::string zeros(1 << 20, '\0');
    CMd5 md5;
    for (int i = 0; i < 512; ++i)
        md5.Update(zeros.data(), zeros.size());
    md5.Update(zeros.data(), 1);
    unsigned char digest[16];
    md5.Final(digest);
    EXPECT_EQ(DigestText(digest), "ea3b62c6b93cb3625a1fd76777985f5a");
}
