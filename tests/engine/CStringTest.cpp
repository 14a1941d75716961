#include <gtest/gtest.h>

#include "engine/platform/CString.h"

TEST(CStringTest, FileNamesRoundTrip)
{
    for (const std::string bytes : {"plain", "Отчёт 2024.txt", "bad\xff\xfe name", "\xed\xa0\x80", "caf\xc3", "\xf0\x9f\x98\x80"}) {
        EXPECT_EQ(CString::FromFileName(bytes).ToFileName(), bytes);
    }
}
