// The indexed partner search against the plain linear search: the same
// pairing on random groups with marks, and the same results of a whole
// comparison on random, mutated and damaged trees.

#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "compare/Comparison.h"
#include "compare/PartnerGroup.h"
#include "tests/compare/LinearOracle.h"
#include "tests/compare/TableBuilder.h"
#include "tests/support/DigestText.h"
#include "tests/support/JobFixture.h"
#include "tests/support/TempTree.h"

namespace {

using Random = std::mt19937;

// Both ends are possible results and low must not exceed high. Each call advances the generator,
// so adding or reordering draws changes what a seed stands for.
int Pick(Random& random, int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
bool Chance(Random& random, double p) { return std::bernoulli_distribution(p)(random); }

// A small pool of names, so that names repeat, differ only in case, and are
// shared by files and folders.
std::string RandomName(Random& random, int poolSize)
{
    static const char* const kStems[] = {"a", "A", "b", "readme.txt", "README.TXT", "ж", "Ж", "", "x y", "a.b"};
    // Numbers from 10 up reuse a stem with a suffix: 3 gives "readme.txt", 7 the empty name, 10
    // "a1" and 17 plain "1". No two numbers give the same name, so poolSize is the count of
    // different names.
    const int n = Pick(random, 0, poolSize - 1);
    return std::string(kStems[n % 10]) + (n >= 10 ? std::to_string(n / 10) : "");
}

struct Node {
    std::string name;
    bool folder = false;
    EntryMeta meta;
    std::vector<Node> children;
};

// Limits for one generated tree. Folders arise only at depths below maxDepth, with the top level
// at depth 0, so maxDepth 1 gives top-level folders that hold nothing but files.
struct Shape {
    int poolSize;
    int maxChildren;
    int maxDepth;
};

EntryMeta RandomMeta(Random& random, const std::vector<std::string>& realFiles)
{
    EntryMeta meta;
    // Sizes that differ only above the low 32 bits, which a snapshot file cuts off.
    static constexpr uint64_t kSizes[] = {0, 1, 2, 1 + (uint64_t{1} << 32)};
    meta.size = kSizes[Pick(random, 0, 3)];
    meta.created = Pick(random, 0, 1);
    meta.modified = Pick(random, 0, 2);
    // Mostly plain; some archive, read-only, link (0x410 on a folder) and special bits.
    static constexpr uint32_t kAttributes[] = {0, 0, 0, 0, 0, 0, 0x20, 0x01, 0x400, 0x04};
    meta.attributes = kAttributes[Pick(random, 0, 9)];
    meta.digestFill = static_cast<unsigned char>(Chance(random, 0.5) ? 0 : Pick(random, 1, 3));
    // The digests of the real files, whole and as a snapshot file keeps them.
    static const char* const kDigests[] = {"900150983cd24fb0d6963f7d28e17f72", "90015098",
                                           "3e44107170a520582ade522fa73c1d15", "3e441071"};
    // The hex digits are written over the fill, so a choice of 8 digits sets four bytes and leaves
    // the others at the fill value, 1 to 3.
    if (meta.digestFill != 0 && Chance(random, 0.5))
        meta.digestHex = kDigests[Pick(random, 0, 3)];
    if (Chance(random, 0.3))
        meta.path = realFiles[static_cast<size_t>(Pick(random, 0, static_cast<int>(realFiles.size()) - 1))];
    return meta;
}

std::vector<Node> RandomChildren(Random& random, const Shape& shape, int depth, const std::vector<std::string>& realFiles)
{
    std::vector<Node> children(static_cast<size_t>(Pick(random, 0, shape.maxChildren)));
    for (Node& node : children) {
        node.name = RandomName(random, shape.poolSize);
        // At maxDepth no folder can arise, which ends the recursion.
        node.folder = depth < shape.maxDepth && Chance(random, 0.35);
        node.meta = RandomMeta(random, realFiles);
        if (node.folder)
            node.children = RandomChildren(random, shape, depth + 1, realFiles);
    }
    return children;
}

// The source: the snapshot with new, deleted, renamed, case-renamed,
// touched, resized and retyped entries.
void Mutate(Random& random, std::vector<Node>& nodes, const Shape& shape, int depth, const std::vector<std::string>& realFiles)
{
    for (size_t i = 0; i < nodes.size(); ++i) {
        Node& node = nodes[i];
        switch (Pick(random, 0, 11)) {
        // The erased slot now holds the next node, so i steps back; at 0 it wraps around and the
        // loop's ++i brings it to 0 again. The continue skips the descent below, where node would
        // no longer refer to the erased entry.
        case 0: nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(i--)); continue;
        case 1: node.name = RandomName(random, shape.poolSize); break;
        // Xor with 0x20 swaps the case of an ASCII letter: 'a' 0x61 becomes 'A' 0x41. An empty
        // name has no first character that may be written.
        case 2: if (!node.name.empty()) node.name[0] = static_cast<char>(node.name[0] ^ 0x20); break;
        case 3: node.meta.modified += 5; break;
        case 4: ++node.meta.size; break;
        // The hex digits go too, since they would otherwise overwrite the new fill when the record
        // is built.
        case 5: node.meta.digestFill = static_cast<unsigned char>(Pick(random, 0, 3)); node.meta.digestHex.clear(); break;
        // A folder turned file loses its children; a file turned folder starts empty and may gain
        // some in the descent below.
        case 6: node.folder = !node.folder; if (!node.folder) node.children.clear(); break;
        case 7: node.meta = RandomMeta(random, realFiles); break;
        // Four of the twelve draws leave the entry itself as it was, but a folder's children are
        // still mutated.
        default: break;
        }
        if (node.folder)
            Mutate(random, node.children, shape, depth + 1, realFiles);
    }
    if (Chance(random, 0.3)) {
        // Inserted after the loop, so the new entries are not mutated themselves. Passing depth on
        // keeps generated folders within maxDepth. Entries behind the insertion move, so partners
        // can lie at different positions on the two sides.
        std::vector<Node> added = RandomChildren(random, shape, depth, realFiles);
        nodes.insert(nodes.begin() + Pick(random, 0, static_cast<int>(nodes.size())), added.begin(), added.end());
    }
}

// Folder() returns the new node's number, which the recursive call uses as parent. Entries are
// declared depth-first here; the builder orders them breadth-first later.
void AddNodes(CTableBuilder& builder, const std::vector<Node>& nodes, int parent)
{
    for (const Node& node : nodes) {
        if (node.folder)
            AddNodes(builder, node.children, builder.Folder(node.name, parent, node.meta));
        else
            builder.File(node.name, parent, node.meta);
    }
}

CItemTable BuildTable(const std::vector<Node>& nodes)
{
    CTableBuilder builder;
    AddNodes(builder, nodes, -1);
    return builder.Build();
}

// Damage as a hostile snapshot file could: any parent and first-child value.
void Damage(Random& random, CItemTable& table)
{
    const int count = table.GetSize();
    // An empty table has no entry to pick: the range 0 to -1 would break Pick's precondition.
    if (count == 0)
        return;
    for (int k = Pick(random, 0, 3); k > 0; --k) {
        CAttributes& item = table[Pick(random, 0, count - 1)];
        // Values reach past both ends: with 10 entries a first child runs from -3 to 12 and a
        // parent from -2 to 10, so links can point outside the table, backwards or at the entry
        // itself.
        if (Chance(random, 0.6))
            item.m_nFirstChild = Pick(random, -3, count + 2);
        else
            item.m_nParent = Pick(random, -2, count);
    }
}

void ExpectSameEntries(const CItemTable& product, const CItemTable& oracle, const char* which)
{
    // Keeps the loop from indexing past a shorter table. A failed ASSERT leaves only this helper;
    // the caller goes on.
    ASSERT_EQ(product.GetSize(), oracle.GetSize());
    for (int i = 0; i < product.GetSize(); ++i) {
        EXPECT_EQ(DigestText(product[i].m_Digest), DigestText(oracle[i].m_Digest)) << which << " " << i;
        EXPECT_EQ(product[i].m_bChanged, oracle[i].m_bChanged) << which << " " << i;
        EXPECT_EQ(product[i].m_bVanished, oracle[i].m_bVanished) << which << " " << i;
    }
}

// What a comparison knows beside the tables.
struct Sides {
    CString snapshotRoot = u"/r";  // a Windows root makes 0x04 an ordinary file's bit
    std::vector<WalkFailure> failures;  // of the source walk
    bool loaded = false;                // the snapshot was read from a file
    CompareOptions options;
};

CompareOptions RandomOptions(Random& random)
{
    // Braces evaluate from left to right, so the draws have a fixed order. Members not named here
    // keep their defaults.
    return {Chance(random, 0.5), Chance(random, 0.5), Chance(random, 0.5)};
}

// Folders the source walk could not list and entries it could not describe,
// named from the pool so that they meet snapshot names.
std::vector<WalkFailure> RandomFailures(Random& random, const CItemTable& source, int poolSize)
{
    std::vector<WalkFailure> failures;
    if (!Chance(random, 0.4))
        return failures;
    // -1 stands for the root folder and is the only result for an empty table. A picked file is
    // mostly replaced by its parent, but one time in ten its own index stays, giving a failure
    // whose folder is no folder. The table may be damaged already, so the parent can also lie out
    // of range.
    const auto randomFolder = [&] {
        const int index = Pick(random, -1, source.GetSize() - 1);
        return index < 0 || Chance(random, 0.1) || source[index].IsFolder() ? index : source[index].m_nParent;
    };
    for (int k = Pick(random, 1, 3); k > 0; --k) {
        // The last member tells the two kinds apart: true for a folder that could not be listed,
        // false for a single entry that could not be described.
        if (Chance(random, 0.3))
            failures.push_back({u"/r/unlisted", EACCES, randomFolder(), true});
        else
            failures.push_back({CString::FromUtf8("/r/any/" + RandomName(random, poolSize)), EIO, randomFolder(), false});
    }
    return failures;
}

// Gives both implementations equal inputs and expects equal warnings, lists and records. The
// oracle is built and run first, because the tables are moved into the worker's state afterwards.
void CompareWithOracle(CItemTable source, CItemTable snapshot, const Sides& sides = {})
{
    CLinearOracle oracle(source, snapshot);
    oracle.m_snapshotSummary.m_strPath = sides.snapshotRoot;
    oracle.m_sourceSummary.m_Failures = sides.failures;
    oracle.m_snapshotSummary.m_bLoaded = sides.loaded;
    oracle.m_options = sides.options;
    oracle.Compare();
    JobFixture worker;
    SetTables(worker.state, std::move(source), std::move(snapshot));
    // SetTables writes fresh summaries, so the root, the failures and the loaded flag must be set
    // after it or they would be lost.
    worker.state.m_Snapshot.m_strPath = sides.snapshotRoot;
    worker.state.m_Source.m_Failures = sides.failures;
    worker.state.m_Snapshot.m_bLoaded = sides.loaded;
    worker.options.m_CompareOptions = sides.options;
    worker.Run<CComparison>();
    EXPECT_EQ(Lines(worker.state.m_Warnings), Lines(oracle.m_warnings));
    // The loop indexes both lists, so their lengths must agree first. It compares position by
    // position: the same entries in another order fail.
    ASSERT_EQ(worker.state.m_CopyList.GetSize(), oracle.m_copy.GetSize());
    for (int k = 0; k < oracle.m_copy.GetSize(); ++k)
        EXPECT_EQ(worker.state.m_CopyList[k], oracle.m_copy[k]) << "copy list position " << k;
    ASSERT_EQ(worker.state.m_DeleteList.GetSize(), oracle.m_delete.GetSize());
    for (int k = 0; k < oracle.m_delete.GetSize(); ++k)
        EXPECT_EQ(worker.state.m_DeleteList[k], oracle.m_delete[k]) << "delete list position " << k;
    ExpectSameEntries(worker.state.m_SourceItems, oracle.m_source, "source");
    ExpectSameEntries(worker.state.m_SnapshotItems, oracle.m_snapshot, "snapshot");
}

class OracleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_tree.File("abc", "abc");
        m_tree.File("two", "xy");
        // No file is created for "missing", so entries given that path stand for a file that
        // cannot be read.
        m_realFiles = {m_tree.Path("abc"), m_tree.Path("two"), m_tree.Path("missing")};
    }

    // Each seed gets its own generator, so its trees do not depend on the seeds before it. What a
    // distribution yields depends on the standard library, so a seed names the same trees only
    // under the same one.
    void Run(const Shape& shape, int iterations, bool damage, bool withOptions = false)
    {
        for (int seed = 1; seed <= iterations; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            Random random(static_cast<unsigned>(seed));
            const std::vector<Node> snapshot = RandomChildren(random, shape, 0, m_realFiles);
            std::vector<Node> source = snapshot;
            Mutate(random, source, shape, 0, m_realFiles);
            CItemTable sourceTable = BuildTable(source);
            CItemTable snapshotTable = BuildTable(snapshot);
            // Damage comes after building, because the builder sets the links itself.
            if (damage) {
                Damage(random, sourceTable);
                Damage(random, snapshotTable);
            }
            Sides sides;
            if (seed % 4 == 0)
                sides.snapshotRoot = u"C:\\Data";
            sides.failures = RandomFailures(random, sourceTable, shape.poolSize);
            sides.loaded = Chance(random, 0.3);
            // Drawn last, so a seed gives the same trees and failures with or without options.
            if (withOptions)
                sides.options = RandomOptions(random);
            CompareWithOracle(std::move(sourceTable), std::move(snapshotTable), sides);
            // The check covers the whole test so far, so once a seed has failed, a second Run in
            // the same test ends after its first seed.
            if (HasFatalFailure() || HasNonfatalFailure())
                return;
        }
    }

    TempTree m_tree;
    std::vector<std::string> m_realFiles;
};

}  // namespace

TEST_F(OracleTest, SmallTrees) { Run({.poolSize = 12, .maxChildren = 6, .maxDepth = 4}, 3000, false); }

// A group of more than 60 entries must repeat names, since the pool holds only 60.
TEST_F(OracleTest, LargeGroupsWithRepeatedNames) { Run({.poolSize = 60, .maxChildren = 150, .maxDepth = 1}, 150, false); }

TEST_F(OracleTest, WithTheOptionsOfTheFileDecision)
{
    Run({.poolSize = 12, .maxChildren = 6, .maxDepth = 4}, 2000, false, true);
    Run({.poolSize = 60, .maxChildren = 150, .maxDepth = 1}, 60, false, true);
}

TEST_F(OracleTest, DamagedFirstChildAndParentValues)
{
    Run({.poolSize = 12, .maxChildren = 6, .maxDepth = 4}, 2000, true);
    Run({.poolSize = 60, .maxChildren = 120, .maxDepth = 1}, 100, true);
}

// The index against the linear search, entry by entry, while marks are set
// as a walk sets them: after every successful find.
TEST(PartnerGroupTest, IndexFindsWhatTheLinearSearchFinds)
{
    for (int seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Random random(static_cast<unsigned>(seed));
        CItemTable table;
        const int before = Pick(random, 0, 3);
        for (int i = 0; i < before; ++i)
            table.Add(Raw("a", false, 99, -1));  // a foreign run in front
        const int size = Pick(random, 0, 200);
        const int poolSize = Pick(random, 1, 40);
        for (int i = 0; i < size; ++i)
            table.Add(Raw(RandomName(random, poolSize), Chance(random, 0.3), 7, -1));
        table.Add(Raw("a", false, 8, -1));  // the run ends at another parent
        // Marks are indexed by table position, not by position in the group, and both groups read
        // the same ones.
        std::vector<uint8_t> marks(static_cast<size_t>(table.GetSize()));
        CPartnerGroup chosen;  // linear or indexed, as the walks choose by size
        CPartnerGroup indexed;
        // The count given is the whole table's, so only the change of parent from 7 to 8 can end
        // the run.
        chosen.Reset(table, before, 7, table.GetSize());
        indexed.Reset(table, before, 7, table.GetSize(), true);
        ASSERT_EQ(indexed.End(), before + size);
        // There are more probes than entries, so names get used up and Find has to answer -1; an
        // empty group still gets five probes.
        for (int probe = 0; probe < 2 * size + 5; ++probe) {
            // The pool is three names larger than the one the entries were named from.
            const CString name = CString::FromUtf8(RandomName(random, poolSize + 3));
            int plain = -1;
            // The expected partner is the lowest unmarked entry of that name. With one name at 4
            // and 9, the first probe gives 4, the second 9 and the third -1.
            for (int i = before; i < before + size && plain < 0; ++i) {
                if (!marks[static_cast<size_t>(i)] && table[i].GetName() == name)
                    plain = i;
            }
            ASSERT_EQ(indexed.Find(name, marks.data()), plain);
            ASSERT_EQ(chosen.Find(name, marks.data()), plain);
            if (plain >= 0)
                marks[static_cast<size_t>(plain)] = 1;
        }
    }
}

TEST(PartnerGroupTest, OutOfRangeStartsMakeEmptyGroups)
{
    CItemTable table;
    // Both entries have the searched name, so a group that strayed onto them would show up as a
    // hit.
    table.Add(Raw("a", false, -1, -1));
    table.Add(Raw("a", false, 0, -1));
    const uint8_t marks[2] = {0, 0};
    for (const int start : {-5, -1, 2, 3, 1000}) {
        CPartnerGroup group;
        group.Reset(table, start, -1, table.GetSize(), true);
        EXPECT_EQ(group.Find(u"a", marks), -1) << start;
    }
    CPartnerGroup foreign;  // the start holds an entry of another parent
    foreign.Reset(table, 1, -1, table.GetSize());
    EXPECT_EQ(foreign.Find(u"a", marks), -1);
    CPartnerGroup bounded;  // the count bounds the run below the table's size
    // Entry 0 matches in name and parent; only the count of 0 shuts it out.
    bounded.Reset(table, 0, -1, 0);
    EXPECT_EQ(bounded.Find(u"a", marks), -1);
}
