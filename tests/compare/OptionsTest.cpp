// The options of the file decision for trees that were filled by copying:
// which of four typical files each combination lists, against a snapshot
// scanned with digests, one read from a file (four digest bytes), and one
// without digests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compare/Comparison.h"
#include "store/FileDigest.h"
#include "tests/compare/TableBuilder.h"
#include "tests/support/DigestText.h"
#include "tests/support/JobFixture.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/TempTree.h"

using Names = std::vector<std::string>;

namespace {

// The source's files against the target's, with the times a walk would see:
// the target (and so the snapshot) has birth time 100, last-write time 200.
struct Case {
    const char* name;
    const char* source;  // content
    const char* target;
    int64_t created;
    int64_t modified;
};

const Case kFiles[] = {
    {"copied", "same1", "same1", 555, 200},   // cp -a: new birth time only
    {"touched", "same2", "same2", 555, 300},  // a new last-write time, the same content
    {"edited", "new03", "old03", 555, 300},   // same size, new content, new time
    {"sneaky", "new04", "old04", 100, 200},   // same size, new content, every time kept
};

enum class Snapshot { Scanned, FromFile, NoDigests };

struct Row {
    Snapshot snapshot;
    const char* options;  // I: ignore creation time, S: short digests, C: by content
    Names listed;
};

const Row kRows[] = {
    {Snapshot::Scanned, "", {"edited"}},
    {Snapshot::Scanned, "I", {"edited"}},
    {Snapshot::Scanned, "S", {"edited"}},
    {Snapshot::Scanned, "C", {"edited", "sneaky"}},
    {Snapshot::Scanned, "IS", {"edited"}},
    {Snapshot::Scanned, "ISC", {"edited", "sneaky"}},
    // Four digest bytes never equal sixteen: by default every file whose times differ is listed.
    {Snapshot::FromFile, "", {"copied", "touched", "edited"}},
    {Snapshot::FromFile, "I", {"touched", "edited"}},
    {Snapshot::FromFile, "S", {"edited"}},
    {Snapshot::FromFile, "C", {"edited", "sneaky"}},
    {Snapshot::FromFile, "IS", {"edited"}},
    {Snapshot::FromFile, "ISC", {"edited", "sneaky"}},
    // Without digests nothing can tell a touched file from an edited one, nor find the sneaky edit.
    {Snapshot::NoDigests, "", {"copied", "touched", "edited"}},
    {Snapshot::NoDigests, "I", {"touched", "edited"}},
    {Snapshot::NoDigests, "S", {"copied", "touched", "edited"}},
    {Snapshot::NoDigests, "C", {"copied", "touched", "edited"}},
    {Snapshot::NoDigests, "IS", {"touched", "edited"}},
    {Snapshot::NoDigests, "ISC", {"touched", "edited"}},
};

CompareOptions OptionsOf(const std::string& letters)
{
    return {letters.find('I') != std::string::npos, letters.find('S') != std::string::npos,
            letters.find('C') != std::string::npos};
}

}  // namespace

TEST(OptionsTest, EachOptionAloneAndTogether)
{
    TempTree tree;
    CTableBuilder source;
    CTableBuilder scanned;
    CTableBuilder fromFile;
    CTableBuilder noDigests;
    for (const Case& file : kFiles) {
        tree.File(std::string("source/") + file.name, file.source);
        tree.File(std::string("target/") + file.name, file.target);
        unsigned char digest[DIGEST_SIZE];
        ASSERT_TRUE(GetFileDigest(tree.Text(std::string("target/") + file.name), digest));
        const std::string hex = DigestText(digest);
        const EntryMeta target{.size = 5};
        source.File(file.name, -1, {.size = 5, .created = file.created, .modified = file.modified,
                                    .path = tree.Path(std::string("source/") + file.name)});
        scanned.File(file.name, -1, {.size = 5, .digestHex = hex});
        fromFile.File(file.name, -1, {.size = 5, .digestHex = hex.substr(0, 8)});
        noDigests.File(file.name, -1, target);
    }
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string("options \"") + row.options + "\", snapshot " +
                     std::to_string(static_cast<int>(row.snapshot)));
        JobFixture worker;
        CTableBuilder& snapshot = row.snapshot == Snapshot::Scanned    ? scanned
                                  : row.snapshot == Snapshot::FromFile ? fromFile
                                                                       : noDigests;
        SetTables(worker.state, source.Build(), snapshot.Build());
        worker.state.m_Snapshot.m_bLoaded = row.snapshot != Snapshot::Scanned;
        worker.options.m_CompareOptions = OptionsOf(row.options);
        worker.Run<CComparison>();
        Names listed;
        for (const int index : worker.state.m_CopyList)
            listed.push_back(worker.state.m_SourceItems[index].GetName().ToFileName());
        EXPECT_EQ(listed, row.listed);
        EXPECT_TRUE(worker.state.m_Warnings.IsEmpty());
    }
}

// A snapshot file keeps the low 32 bits of each size: against such a table
// sizes compare cut, against a scanned one whole.
TEST(OptionsTest, SizesAgainstASnapshotFileCompareTheirLow32Bits)
{
    const uint64_t big = (uint64_t{1} << 32) + 7;
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "snapshot from a file" : "scanned snapshot");
        CTableBuilder source;
        source.File("big", -1, {.size = big});
        source.File("bigger", -1, {.size = big});
        CTableBuilder snapshot;
        snapshot.File("big", -1, {.size = 7});
        snapshot.File("bigger", -1, {.size = 8});
        JobFixture worker;
        SetTables(worker.state, source.Build(), snapshot.Build());
        worker.state.m_Snapshot.m_bLoaded = loaded;
        worker.Run<CComparison>();
        const std::vector<std::string> cut{"/r/bigger"};
        const std::vector<std::string> whole{"/r/big", "/r/bigger"};
        EXPECT_EQ(CopyPaths(worker.state), loaded ? cut : whole);
    }
}
