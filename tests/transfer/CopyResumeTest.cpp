// A copy into the transfer folder of an earlier copy of the same cycle that
// did not end complete keeps what that copy left whole, and nothing else: a
// source changed since, a file on the medium that is not what its record
// says, another snapshot or a record cut off all mean a fresh copy.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <string>

#include "engine/platform/FaultSeam.h"
#include "tests/transfer/CopyFixture.h"
#include "transfer/CopyJournal.h"
#include "engine/ReservedNames.h"

namespace {

const std::string kBig = PatternContent(3 * 131072 + 5, 7);
const std::string kJournal = "out/RemoveFiles.tarvik-journal";

ino_t InodeOf(const TempTree& tree, const std::string& relative)
{
    struct stat facts {};
    return ::lstat(tree.Path(relative).c_str(), &facts) == 0 ? facts.st_ino : 0;
}

void CutJournal(const TempTree& tree, size_t bytesOff)
{
    const std::string text = tree.Read(kJournal);
    tree.File(kJournal, text.substr(0, text.size() - bytesOff));
}

class CopyResumeTest : public CopyFixture {
protected:
    // a.txt and big.bin arrive, c.txt fails: the copy ends unfinished.
    void CopyCutAtTheLastFile()
    {
        tree.File("snap.fsi", "a snapshot");
        tree.File("src/a.txt", "alpha");
        tree.File("src/big.bin", kBig);
        tree.File("src/c.txt", "gamma");
        List();
        const faults::ScopedFault full(faults::Op::Write, tree.Text("out/.~tarvik-part.c.txt"), ENOSPC);
        CopyTo();
        ASSERT_FALSE(worker.state.m_bTransferComplete);
        ASSERT_TRUE(tree.Exists(kJournal));
        ASSERT_FALSE(tree.Exists("out/c.txt"));
    }
    // The comparison of the next cycle: the same three files to copy.
    void List()
    {
        worker.state.m_strSnapshotFile = tree.Text("snap.fsi");
        worker.state.m_CopyList.RemoveAll();
        ScanSource();
    }
};

TEST_F(CopyResumeTest, KeepsOnlyWhatStillHoldsAndCopiesTheRest)
{
    struct Case {
        const char* what;
        std::function<void(const TempTree&)> between;
        int kept;
    };
    const Case cases[] = {
        {"nothing changed", [](const TempTree&) {}, 2},
        {"the source changed", [](const TempTree& t) { t.File("src/a.txt", "ALPHA"); }, 1},
        {"damaged on the medium, same size",
         [](const TempTree& t) {
             std::string bytes = kBig;
             bytes[200000] ^= 1;
             t.File("out/big.bin", bytes);
         },
         1},
        {"cut on the medium", [](const TempTree& t) { t.File("out/a.txt", "alp"); }, 1},
        {"another snapshot", [](const TempTree& t) { t.File("snap.fsi", "a later snapshot"); }, 0},
        // The last record's line loses its end ("synced" comes after it).
        {"the journal cut in a record", [](const TempTree& t) { CutJournal(t, std::string("synced\n").size() + 3); },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.Remove("src");
        tree.Remove("out");
        CopyCutAtTheLastFile();
        const ino_t bigBefore = InodeOf(tree, "out/big.bin");
        c.between(tree);
        List();
        CopyTo();
        EXPECT_TRUE(Errors().empty()) << Errors().front();
        EXPECT_EQ(worker.state.m_nKept, c.kept);
        EXPECT_EQ(worker.state.m_nCopied, 3);
        for (const char* name : {"a.txt", "big.bin", "c.txt"})
            EXPECT_EQ(tree.Read(std::string("out/") + name), tree.Read(std::string("src/") + name)) << name;
        if (c.kept == 2) {
            EXPECT_EQ(InodeOf(tree, "out/big.bin"), bigBefore) << "kept, not written again";
        }
        EXPECT_FALSE(tree.Exists(kJournal)) << "the transfer is whole";
    }
}

// A record counts once its line is whole; without a digest only where a
// "synced" line (the medium flushed) follows it.
TEST_F(CopyResumeTest, TheJournalTellsWhichRecordsWereFlushed)
{
    JournalHeader header;
    header.source = tree.Text("src");
    header.root = u"/target";
    header.hasSnapshotFile = true;
    header.snapshotSize = 10;
    CCopyJournal journal;
    tree.Folder("out");
    ASSERT_TRUE(journal.Start(tree.Text("out"), header));
    ManifestEntry entry;
    entry.size = 5;
    for (const char* name : {"flushed", "after"}) {
        entry.path = entry.transferPath = CString::FromUtf8(name);
        journal.Add(entry);
        if (std::string(name) == "flushed")
            journal.MarkSynced();
    }
    journal.Add(ManifestEntry{});  // a folder's entry of no path: no record of a file
    JournalRecords records = ReadCopyJournal(tree.Text("out"), header);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records.at("flushed").synced);
    EXPECT_FALSE(records.at("after").synced);

    JournalHeader other = header;
    other.snapshotSize = 11;
    EXPECT_TRUE(ReadCopyJournal(tree.Text("out"), other).empty()) << "another cycle";
    other = header;
    other.hasSnapshotFile = false;
    other.snapshotSize = 0;
    EXPECT_TRUE(ReadCopyJournal(tree.Text("out"), other).empty()) << "a folder's snapshot names no cycle";
    EXPECT_TRUE(journal.Remove());
    EXPECT_TRUE(ReadCopyJournal(tree.Text("out"), header).empty());
}

}  // namespace
