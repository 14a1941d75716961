// Prints the MD5 of one file through GetFileDigest, like md5sum, so that
// run.sh can time it against openssl md5 and md5sum on the same file.

#include <cstdio>
#include <string>

#include "engine/platform/CString.h"
#include "store/FileDigest.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: md5_bench FILE\n");
        return 2;
    }
    unsigned char digest[16];
    if (!GetFileDigest(CString::FromFileName(argv[1]), digest)) {
        std::fprintf(stderr, "md5_bench: cannot read %s\n", argv[1]);
        return 1;
    }
    for (unsigned char byte : digest)
        std::printf("%02x", byte);
    std::printf("  %s\n", argv[1]);
    return 0;
}
