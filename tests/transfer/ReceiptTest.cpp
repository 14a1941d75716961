// The receipt of an apply, written and read back: every kind of line with
// names of every kind, a receipt of an earlier manifest, and damage.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempTree.h"
#include "transfer/Receipt.h"

namespace {

class ReceiptTest : public ::testing::Test {
protected:
    // The receipt is bound to the manifest beside it, so one must exist before a receipt is
    // written.
    ReceiptTest() { tree.File("X/RemoveFiles.tarvik-manifest", "the manifest applied"); }

    // Fills every list, so each kind of line is written at least once. The counts are 2 placed, 2
    // removed, 1 conflict, 1 kept, 1 error and 2 trash folders, which the damage test expects in
    // the end line.
    static ApplyReceipt Sample()
    {
        ApplyReceipt receipt;
        receipt.finished = false;
        receipt.complete = true;
        receipt.date = u"2026-12-25T21:00:00";
        receipt.target = u"/data/Фото";
        // The second name holds a real tab and a real line break, then a backslash followed by the
        // plain characters x01: text that looks like an escape must come back as text.
        receipt.placed = {u"a.txt", CString::FromFileName("tab\tnew\nline\\x01.txt")};
        receipt.removed = {u"Old/z.txt", u"Old"};
        receipt.conflicts = {{u"Docs/edit.txt", u"edit (конфликт 2026-12-25).txt"}};
        receipt.kept = {u"/data/Фото/k - changed on the target since the snapshot: kept"};
        receipt.errors = {u"/data/Фото/e - Ошибка 28: No space left on device"};
        receipt.trash = {{3, u"/home/u/.local/share/Trash"}, {1, u"/media/u/stick/.Trash-1000"}};
        return receipt;
    }

    // An empty result has two meanings: with `problem` set the receipt is damaged, with `problem`
    // empty it belongs to another manifest.
    std::optional<ApplyReceipt> Read(CString& problem) const { return ReadReceipt(tree.Text("X"), problem); }

    TempTree tree;
};

}  // namespace

TEST_F(ReceiptTest, WhatIsWrittenIsReadBackForItsManifest)
{
    const ApplyReceipt written = Sample();
    ASSERT_EQ(WriteReceipt(tree.Text("X"), written), 0);
    CString problem;
    const std::optional<ApplyReceipt> read = Read(problem);
    ASSERT_TRUE(read) << problem.ToFileName();
    EXPECT_FALSE(read->finished);
    // The sample leaves the digest unset, so these 32 characters come from the writing.
    EXPECT_EQ(read->manifestDigest.size(), 32u);
    EXPECT_EQ(read->date, written.date);
    EXPECT_EQ(read->target, written.target);
    EXPECT_EQ(read->placed, written.placed);
    EXPECT_EQ(read->removed, written.removed);
    EXPECT_EQ(read->conflicts, written.conflicts);
    EXPECT_EQ(read->kept, written.kept);
    EXPECT_EQ(read->errors, written.errors);
    EXPECT_EQ(read->trash, written.trash);
    // No temporary file may remain once the receipt is written.
    EXPECT_FALSE(tree.Exists("X/.~tarvik-part.RemoveFiles.tarvik-receipt"));

    const std::vector<CString> warnings = ReceiptWarnings(*read);
    // Fatal, because the second warning is read by index next.
    ASSERT_EQ(warnings.size(), 4u);
    EXPECT_EQ(warnings[1].ToFileName(), "conflict on the target: /data/Фото/Docs/edit.txt - the target's own version is "
                                        "kept beside it as edit (конфликт 2026-12-25).txt; take it into the source, or "
                                        "a cycle that starts from a new snapshot of the target deletes it");

    // The next transfer in the folder: the receipt speaks for another manifest.
    tree.File("X/RemoveFiles.tarvik-manifest", "the next transfer's manifest");
    EXPECT_FALSE(Read(problem));
    EXPECT_TRUE(problem.IsEmpty());
    ASSERT_EQ(RemoveReceipt(tree.Text("X")), 0);
    EXPECT_FALSE(tree.Exists("X/RemoveFiles.tarvik-receipt"));
    EXPECT_FALSE(tree.Exists("X/RemoveFiles.tarvik-receipt.txt"));
    EXPECT_EQ(RemoveReceipt(tree.Text("X")), 0) << "gone already";
}

TEST_F(ReceiptTest, ADamagedReceiptIsNotRead)
{
    ASSERT_EQ(WriteReceipt(tree.Text("X"), Sample()), 0);
    const std::string whole = tree.Read("X/RemoveFiles.tarvik-receipt");
    // `from` must occur in the receipt: otherwise find gives npos and replace throws, so a changed
    // format cannot pass unnoticed.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = whole;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Each case departs from a valid receipt in one respect. In the end line, for example, the
    // last count goes from 2 to 3 while the two trash lines stay.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"cut before its end line", whole.substr(0, whole.find("end\t"))},
        {"cut within a line", whole.substr(0, whole.size() - 3)},
        {"an end line whose counts disagree", replaced("end\t2\t2\t1\t1\t1\t2", "end\t2\t2\t1\t1\t1\t3")},
        {"a line no receipt holds", replaced("\nR\tOld\n", "\nX\tOld\n")},
        {"a raw control byte", replaced("\nR\tOld\n", "\nR\tO\x01ld\n")},
        {"another version", replaced("tarvik-receipt\t1\n", "tarvik-receipt\t2\n")},
        {"a line after the end", whole + "P\tlate.txt\n"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        // Overwrites the receipt of the round before; the manifest stays the same, so a refusal
        // cannot come from a digest that no longer fits.
        tree.File("X/RemoveFiles.tarvik-receipt", text);
        CString problem;
        EXPECT_FALSE(Read(problem));
        EXPECT_NE(problem.ToFileName().find("damaged or cut short"), std::string::npos) << problem.ToFileName();
    }
}
