// The names under which the apply keeps a target's own version.

#include <gtest/gtest.h>

#include "transfer/ApplyConflictName.h"

TEST(ApplyConflictNameTest, TheMarkerGoesBeforeTheExtension)
{
    const struct {
        const char16_t* name;
        int attempt;
        bool folder;
        const char* expected;
    } cases[] = {
        {u"report.txt", 1, false, "report (конфликт 2026-12-22).txt"},
        {u"archive.tar.gz", 1, false, "archive.tar (конфликт 2026-12-22).gz"},
        {u"README", 1, false, "README (конфликт 2026-12-22)"},
        {u".bashrc", 1, false, ".bashrc (конфликт 2026-12-22)"},
        {u"photos.2026", 1, true, "photos.2026 (конфликт 2026-12-22)"},
        {u"report.txt", 3, false, "report (конфликт 2026-12-22 3).txt"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ConflictName(test.name, u"2026-12-22", test.attempt, test.folder).ToFileName(), test.expected);
}
