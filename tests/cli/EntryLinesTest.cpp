/*
 * Checks that WriteEntryLines gives the same bytes in table order for each thread count tried.
 * VariedTable builds the entries, LinesOneByOne renders them in a plain loop as the expected text,
 * and the test compares the two and counts the writes. Both sides may share a mistake in the
 * format of a line, so only splitting and order are judged here.
 */
#include <gtest/gtest.h>

#include <string>

#include "cli/CliOutput.h"
#include "cli/EntryLines.h"

namespace {

// Entries whose lines differ in length, escapes included, so that a chunk
// written out of place or cut short shows.
CItemTable VariedTable(int count)
{
    CItemTable table;
    for (int i = 0; i < count; ++i) {
        CAttributes item;
        item.m_dwAttributes = (i % 7 == 0) ? 0x10 : 0x20;
        // Rows 0 to 2 get -1, row 3 gets 0: a parent's index stays below the row's own.
        item.m_nParent = i / 3 - 1;
        item.m_nFirstChild = i % 7 == 0 ? i + 1 : -1;
        item.m_tCreated = i % 5 == 0 ? -1 : 1600000000 + i;
        item.m_tModified = 1700000000 + i;
        item.m_nSize = uint64_t(i) * 977 << (i % 40);
        item.m_Digest[i % DIGEST_SIZE] = static_cast<unsigned char>(i);
        const std::u16string name = u"n" + std::u16string(static_cast<size_t>(i % 13), u'\u00e9') +
                                    (i % 11 == 0 ? u"\t\\\n" : u"") + std::u16string(1, char16_t(u'a' + i % 26));
        item.SetTexts(name, u"/root/" + name);
        table.Add(std::move(item));
    }
    return table;
}

// EntryLineRoom sizes the buffer before PutEntryLine fills it; the returned end pointer gives the
// length to keep, or padding zeros would stay in the text.
std::string LinesOneByOne(const CItemTable& table)
{
    std::string text;
    for (int i = 0; i < table.GetSize(); ++i) {
        std::string line(EntryLineRoom(table[i]), '\0');
        line.resize(static_cast<size_t>(PutEntryLine(line.data(), i, table[i]) - line.data()));
        text += line;
    }
    return text;
}

}  // namespace

TEST(EntryLinesTest, AnyNumberOfThreadsWritesTheBytesOfOneInTableOrder)
{
    struct Case {
        int entries;
        unsigned threads;
    };
    const Case cases[] = {
        {0, 4},
        {1, 1},
        {ENTRY_LINES_CHUNK, 3},
        {ENTRY_LINES_CHUNK * 2 + 1, 2},
        {ENTRY_LINES_CHUNK * 37 + 5, 1},
        {ENTRY_LINES_CHUNK * 37 + 5, 3},
        {ENTRY_LINES_CHUNK * 37 + 5, ENTRY_LINE_THREADS},
    };
    for (const Case& c : cases) {
        const CItemTable table = VariedTable(c.entries);
        std::string written;
        size_t writes = 0;
        // The callback appends without a lock, so it relies on calls that do not overlap.
        WriteEntryLines(table, c.threads, [&](std::string_view lines) {
            written += lines;
            ++writes;
        });
        EXPECT_EQ(written, LinesOneByOne(table)) << c.entries << " entries, " << c.threads << " threads";
        // One write per chunk, rounded up: no entries give 0, two chunks and one entry give 3.
        EXPECT_EQ(writes, static_cast<size_t>((c.entries + ENTRY_LINES_CHUNK - 1) / ENTRY_LINES_CHUNK));
    }
}
