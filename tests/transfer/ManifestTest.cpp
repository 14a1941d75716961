// The manifest text: every name survives the round trip, and a damaged or
// hostile text is refused with a reason instead of being used.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/TempTree.h"
#include "transfer/Manifest.h"

namespace {

// Checks that a manifest turned into text and parsed back is unchanged, and that bad text is
// refused with a reason. Sample builds one manifest full of awkward values, which goes through
// EncodeManifest and ParseManifest, or through a file, before ExpectSame compares the two field by
// field. The refusal cases are written by hand from kHead and EntryLine, so they do not depend on
// the encoder. The random test damages Sample's own text instead, and the last test checks the
// path rule directly.
ManifestEntry Entry(ManifestKind kind, std::string_view path, std::string_view transferPath)
{
    ManifestEntry entry;
    entry.kind = kind;
    entry.path = CString::FromFileName(path);
    entry.transferPath = CString::FromFileName(transferPath);
    return entry;
}

// Names that break lines, fields, escapes or UTF-8, with every field in
// use, in the path order the reader gives.
Manifest Sample()
{
    Manifest manifest;
    manifest.complete = true;
    manifest.partial = true;
    // The root takes the same treatment as names: a tab would split its line into fields, and 0xff
    // is never valid in UTF-8.
    manifest.root = CString::FromFileName("/data/tab\there \xff");
    manifest.hasSnapshotFile = true;
    // Larger than 32 bits can hold, so a size narrowed on the way would not compare equal.
    manifest.snapshotSize = 123456789012;
    manifest.snapshotDigest[0] = 0xab;
    // First and last byte are set and the rest stay as they are, which shows a digest that is cut
    // short or shifted.
    manifest.snapshotDigest[15] = 0x01;
    ManifestEntry docs = Entry(ManifestKind::Folder, "Docs", "Docs");
    docs.permissions = 0555;
    docs.modifiedSeconds = 1600000000;
    docs.modifiedNanoseconds = 5;
    manifest.entries.push_back(docs);
    ManifestEntry file = Entry(ManifestKind::File, "Docs/tab\there\nnew\\line\x1b[31m.txt", "Docs/tab\there\nnew\\line\x1b[31m.txt");
    // 21474836487. Narrowed to 32 bits it would come back as 7.
    file.size = (uint64_t{5} << 32) + 7;
    // One day before 1970: the seconds are signed, and the minus sign has to survive the text.
    file.modifiedSeconds = -86400;
    // The largest value accepted; 1000000000 is among the refused texts below.
    file.modifiedNanoseconds = 999999999;
    // Four octal digits, so the sticky bit must travel along with the nine permission bits.
    file.permissions = 01755;
    file.hasDigest = true;
    // Gives 0x00, 0x11, 0x22 up to 0xff, so each byte differs and a swapped or dropped one shows.
    // The first byte is zero, which a comparison as a C string would stop at.
    for (int k = 0; k < 16; ++k)
        file.digest[k] = static_cast<unsigned char>(k * 17);
    file.createdSeconds = 1600000000;
    file.createdNanoseconds = 1;
    manifest.entries.push_back(file);
    // A link that the medium does not hold, under a name it refuses.
    ManifestEntry carried = Entry(ManifestKind::Link, "a:b", "");
    carried.linkTarget = CString::FromFileName("a:b/c");
    manifest.entries.push_back(carried);
    ManifestEntry link = Entry(ManifestKind::Link, "bad\xff\xfe utf8 \x7f", "bad\xff\xfe utf8 \x7f");
    link.linkTarget = CString::FromFileName("../tab\tand\nnewline \xff");
    manifest.entries.push_back(link);
    // A file in parts under a transfer name.
    manifest.entries.push_back(Entry(ManifestKind::Folder, "dir", "dir"));
    ManifestEntry parts = Entry(ManifestKind::File, "dir/Big?.iso", "dir/.~tarvik-name.1.Big_.iso");
    parts.parts = 3;
    manifest.entries.push_back(parts);
    manifest.entries.push_back(Entry(ManifestKind::Folder, "Отчёт", "Отчёт"));
    // The medium may hold an entry under another last name, but its folder part has to match where
    // the parent entry is held. Here the parent is held under its own name, so only the part after
    // the slash differs.
    manifest.entries.push_back(Entry(ManifestKind::Folder, "Отчёт/стало папкой", "Отчёт/.~tarvik-new.стало папкой"));
    ManifestRecord record;
    record.kind = ManifestKind::Folder;
    // A real backslash followed by x41. Unless the encoder escapes the backslash itself, the
    // reader would take the four characters for one escaped byte.
    record.path = CString::FromFileName("Отчёт/\\x41 not an escape");
    // The largest size a record can have. One more, 4294967296, is refused below.
    record.size = 0xffffffff;
    record.modifiedSeconds = 1700000000;
    record.attributes = 0x410;
    record.hasDigest = true;
    record.digest[0] = 0xde;
    record.digest[3] = 0x01;
    manifest.records.push_back(record);
    // A folder that moved whole with its file, names that break lines too.
    ManifestMove folder;
    folder.kind = ManifestKind::Folder;
    folder.from = CString::FromFileName("old\tfolder");
    folder.path = CString::FromFileName("new/folder\n\xff");
    folder.permissions = 0750;
    manifest.moves.push_back(folder);
    // The kind stays at its default, which has to be File for this sample to parse: a moved folder
    // with a digest and a moved link are both refused below.
    ManifestMove moved;
    moved.from = CString::FromFileName("old\tfolder/a.jpg");
    moved.path = CString::FromFileName("new/folder\n\xff/a.jpg");
    // 8589934593, again beyond 32 bits, because moves carry a size of their own.
    moved.size = (uint64_t{1} << 33) + 1;
    moved.modifiedSeconds = 1600000000;
    moved.modifiedNanoseconds = 123;
    moved.permissions = 0644;
    moved.hasDigest = true;
    moved.digest[15] = 0x7f;
    manifest.moves.push_back(moved);
    return manifest;
}

// Every field of an entry or record, to compare them whole.
auto FieldsOf(const ManifestEntry& e)
{
    // The digest becomes a string built from a pointer range, which keeps zero bytes and compares
    // all 16. It is compared even when hasDigest is false, so an item read without a digest must
    // hold the same bytes as a freshly made one. A field added to ManifestEntry has to be added
    // here too, or its loss goes unnoticed.
    return std::make_tuple(static_cast<char>(e.kind), e.path.ToFileName(), e.transferPath.ToFileName(), e.size,
                           e.modifiedSeconds, e.modifiedNanoseconds, e.permissions, e.hasDigest,
                           std::string(e.digest, e.digest + 16), e.createdSeconds, e.createdNanoseconds, e.parts,
                           e.linkTarget.ToFileName());
}

// A record's digest has its own length, RECORD_DIGEST_SIZE, and not the 16 bytes of entries and
// moves.
auto FieldsOf(const ManifestRecord& r)
{
    return std::make_tuple(static_cast<char>(r.kind), r.path.ToFileName(), r.size, r.modifiedSeconds, r.attributes,
                           r.hasDigest, std::string(r.digest, r.digest + RECORD_DIGEST_SIZE));
}

// A move has two paths, from and path; both are compared, so a reader that swaps them fails.
auto FieldsOf(const ManifestMove& m)
{
    return std::make_tuple(static_cast<char>(m.kind), m.from.ToFileName(), m.path.ToFileName(), m.size,
                           m.modifiedSeconds, m.modifiedNanoseconds, m.permissions, m.hasDigest,
                           std::string(m.digest, m.digest + 16));
}

// Compares by position, so order counts as well as content. The element type picks the FieldsOf
// overload. The size check must be fatal, or the loop could index past the end of the shorter
// table; it leaves only this helper, and the caller goes on to the next table.
template <typename Table>
void ExpectSameItems(const Table& read, const Table& written)
{
    ASSERT_EQ(read.size(), written.size());
    for (size_t k = 0; k < read.size(); ++k)
        EXPECT_EQ(FieldsOf(read[k]), FieldsOf(written[k])) << "item " << k;
}

// Takes what was read first and what was written second. The snapshot's size and digest are
// compared whatever hasSnapshotFile says.
void ExpectSame(const Manifest& read, const Manifest& written)
{
    EXPECT_EQ(read.complete, written.complete);
    EXPECT_EQ(read.partial, written.partial);
    EXPECT_EQ(read.root, written.root);
    EXPECT_EQ(read.hasSnapshotFile, written.hasSnapshotFile);
    EXPECT_EQ(read.snapshotSize, written.snapshotSize);
    EXPECT_EQ(std::string(read.snapshotDigest, read.snapshotDigest + 16),
              std::string(written.snapshotDigest, written.snapshotDigest + 16));
    ExpectSameItems(read.entries, written.entries);
    ExpectSameItems(read.records, written.records);
    ExpectSameItems(read.moves, written.moves);
}

// The five head lines in the order the reader expects, with "-" twice for a manifest that has no
// snapshot file. The version is taken from MANIFEST_VERSION, so a new version does not turn the
// cases below into mere version mismatches.
const std::string kHead = "tarvik-manifest\t" + std::to_string(MANIFEST_VERSION) + "\ncomplete\t1\npartial\t0\nroot\t/data/photos\nsnapshot\t-\t-\n";
// 32 hex digits for the 16 bytes of a digest.
const std::string kDigest = "00112233445566778899aabbccddeeff";

// One file line of 13 fields: after the two paths come size 3, seconds 100, nanoseconds 0, mode
// 644 and the digest, then zeros for creation time and parts, and an empty link text. The paths go
// in as given, without escaping, so that a case can pass a broken escape or a raw control byte.
std::string EntryLine(const std::string& path, const std::string& transferPath)
{
    return "N\tf\t" + path + "\t" + transferPath + "\t3\t100\t0\t644\t" + kDigest + "\t0\t0\t0\t\n";
}

}  // namespace

TEST(ManifestTest, EveryNameAndFieldSurvivesTheRoundTripOnOneLineEach)
{
    const Manifest written = Sample();
    const std::string text = EncodeManifest(written);
    // Nine entry and record lines, two moves, the five head lines and the end: no name broke a line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 17);
    // Sample has a raw ESC byte in a file name. It must leave the encoder as an escape, because
    // the reader refuses raw control bytes.
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    Manifest read;
    CString problem;
    // Fatal, since comparing a manifest that did not parse would only add noise to the reason
    // printed here.
    ASSERT_TRUE(ParseManifest(text, read, problem)) << problem.ToFileName();
    ExpectSame(read, written);
}

TEST(ManifestTest, TheFileIsWrittenWholeAndReadBack)
{
    TempTree tree;
    const CString file = tree.Text("RemoveFiles.tarvik-manifest");
    ASSERT_TRUE(WriteManifestFile(file, Sample()));
    // The temporary name beside the manifest must be gone once the write has succeeded.
    EXPECT_FALSE(tree.Exists(".~tarvik-part.RemoveFiles.tarvik-manifest"));
    Manifest read;
    CString problem;
    ASSERT_TRUE(ReadManifestFile(file, read, problem)) << problem.ToFileName();
    ExpectSame(read, Sample());

    // A file that cannot be opened must give the system's reason, which tells it apart from a file
    // with damaged text.
    EXPECT_FALSE(ReadManifestFile(tree.Text("missing"), read, problem));
    EXPECT_NE(problem.ToFileName().find("No such file"), std::string::npos) << problem.ToFileName();
}

TEST(ManifestTest, DamagedAndHostileTextsAreRefused)
{
    // The folder that a/b.txt needs: an entry's parent must be listed before it, as a folder. The
    // cases that use this line without naming a folder fault would otherwise be refused for the
    // missing parent.
    const std::string folder = "N\td\ta\ta\t0\t100\t0\t755\t-\t0\t0\t0\t\n";
    // The end line counts entries, then records: two and none here. A third number counts moves
    // and is present only when there are some, so "end 0 0 0" is refused as well as a wrong count.
    const std::string good = kHead + folder + EntryLine("a/b.txt", "a/b.txt") + "end\t2\t0\n";
    // The label names the damage. Cutting three characters from good leaves "end" and its first
    // count, without the last field and line break. Several numbers stand just past a limit:
    // 1000000000 nanoseconds, mode 17777 where four octal digits end at 7777, and a record size of
    // 4294967296, which is 2 to the power of 32. The size of twenty nines is beyond 64 bits.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"cut inside a line", good.substr(0, good.size() - 3)},
        {"end line missing", kHead + folder + EntryLine("a/b.txt", "a/b.txt")},
        {"counts disagree", kHead + folder + EntryLine("a/b.txt", "a/b.txt") + "end\t3\t0\n"},
        {"text after the end", good + EntryLine("c", "c")},
        {"an earlier version", "tarvik-manifest\t" + std::to_string(MANIFEST_VERSION - 1) + "\ncomplete\t1\nend\t0\t0\n"},
        {"a later version", "tarvik-manifest\t" + std::to_string(MANIFEST_VERSION + 1) + "\ncomplete\t1\npartial\t0\nroot\t\nsnapshot\t-\t-\nend\t0\t0\n"},
        {"a mode change held on the medium", kHead + "N\tm\tx\tx\t3\t100\t0\t755\t-\t0\t0\t0\t\nend\t1\t0\n"},
        {"no partial line", "tarvik-manifest\t" + std::to_string(MANIFEST_VERSION) + "\ncomplete\t1\nroot\t\nsnapshot\t-\t-\nend\t0\t0\n"},
        {"no root line", "tarvik-manifest\t" + std::to_string(MANIFEST_VERSION) + "\ncomplete\t1\npartial\t0\nsnapshot\t-\t-\nend\t0\t0\n"},
        {"a snapshot without its digest", "tarvik-manifest\t" + std::to_string(MANIFEST_VERSION) + "\ncomplete\t1\npartial\t0\nroot\t/a\nsnapshot\t12\t-\nend\t0\t0\n"},
        {"a snapshot with half a fingerprint", "tarvik-manifest\t" + std::to_string(MANIFEST_VERSION) + "\ncomplete\t1\npartial\t0\nroot\t/a\nsnapshot\t-\t00\nend\t0\t0\n"},
        {"a link without its text", kHead + "N\tl\tx\t\t3\t100\t0\t777\t-\t0\t0\t0\t\nend\t1\t0\n"},
        {"a file with a link's text", kHead + "N\tf\tx\tx\t3\t100\t0\t644\t-\t0\t0\t0\tb\nend\t1\t0\n"},
        {"a file the medium does not hold", kHead + "N\tf\tx\t\t3\t100\t0\t644\t-\t0\t0\t0\t\nend\t1\t0\n"},
        {"a link in parts", kHead + "N\tl\tx\tx\t1\t100\t0\t777\t-\t0\t0\t2\tb\nend\t1\t0\n"},
        {"a line of an earlier version", kHead + "N\tf\tx\tx\t3\t100\t0\t644\t-\nend\t1\t0\n"},
        {"a folder on the way not listed", kHead + EntryLine("a/b.txt", "a/b.txt") + "end\t1\t0\n"},
        {"a folder on the way listed as a file", kHead + EntryLine("a", "a") + EntryLine("a/b.txt", "a/b.txt") + "end\t2\t0\n"},
        {"a folder held elsewhere than its entries",
         kHead + folder + EntryLine("a/b.txt", ".~tarvik-new.a/b.txt") + "end\t2\t0\n"},
        {"no head", "complete\t1\nend\t0\t0\n"},
        {"a path out of the root", kHead + EntryLine("../outside", "../outside") + "end\t1\t0\n"},
        {"a name .. on the way", kHead + EntryLine("a/../../x", "a/../../x") + "end\t1\t0\n"},
        {"an absolute path", kHead + EntryLine("/etc/passwd", "/etc/passwd") + "end\t1\t0\n"},
        {"an empty name", kHead + EntryLine("a//b", "a//b") + "end\t1\t0\n"},
        {"a trailing separator", kHead + EntryLine("a/", "a/") + "end\t1\t0\n"},
        {"an escaped NUL", kHead + EntryLine("a\\x00b", "a\\x00b") + "end\t1\t0\n"},
        {"an unknown escape", kHead + EntryLine("a\\qb", "a\\qb") + "end\t1\t0\n"},
        {"a raw control byte", kHead + EntryLine("a\x1b", "a\x1b") + "end\t1\t0\n"},
        {"a transfer path elsewhere", kHead + folder + EntryLine("a/b.txt", "c/b.txt") + "end\t2\t0\n"},
        {"a transfer path on a script", kHead + EntryLine("RemoveFiles.sh", "RemoveFiles.sh") + "end\t1\t0\n"},
        {"a path twice", kHead + EntryLine("a", "a") + EntryLine("a", "a") + "end\t2\t0\n"},
        {"an unknown kind", kHead + "N\tx\ta\ta\t3\t100\t0\t644\t-\t0\t0\t0\t\nend\t1\t0\n"},
        {"a short digest", kHead + "N\tf\ta\ta\t3\t100\t0\t644\t0011\t0\t0\t0\t\nend\t1\t0\n"},
        {"nanoseconds beyond a second", kHead + "N\tf\ta\ta\t3\t100\t1000000000\t644\t-\t0\t0\t0\t\nend\t1\t0\n"},
        {"a size too large", kHead + "N\tf\ta\ta\t99999999999999999999\t100\t0\t644\t-\t0\t0\t0\t\nend\t1\t0\n"},
        {"a mode beyond its bits", kHead + "N\tf\ta\ta\t3\t100\t0\t17777\t-\t0\t0\t0\t\nend\t1\t0\n"},
        {"a record size beyond 32 bits", kHead + "O\tf\ta\t4294967296\t100\t0\t-\nend\t0\t1\n"},
        {"a field missing", kHead + "O\tf\ta\t4\t100\t0\nend\t0\t1\n"},
        {"a move not counted", kHead + "M\tf\ta\tb\t3\t100\t0\t644\t" + kDigest + "\nend\t0\t0\n"},
        {"a move counted wrong", kHead + "M\tf\ta\tb\t3\t100\t0\t644\t" + kDigest + "\nend\t0\t0\t2\n"},
        {"no moves counted as moves", kHead + "end\t0\t0\t0\n"},
        {"a moved file without its digest", kHead + "M\tf\ta\tb\t3\t100\t0\t644\t-\nend\t0\t0\t1\n"},
        {"a moved folder with a digest", kHead + "M\td\ta\tb\t0\t100\t0\t755\t" + kDigest + "\nend\t0\t0\t1\n"},
        {"a move of a link", kHead + "M\tl\ta\tb\t3\t100\t0\t777\t" + kDigest + "\nend\t0\t0\t1\n"},
        {"a move onto itself", kHead + "M\tf\ta\ta\t3\t100\t0\t644\t" + kDigest + "\nend\t0\t0\t1\n"},
        {"a move out of the root", kHead + "M\tf\ta\t../b\t3\t100\t0\t644\t" + kDigest + "\nend\t0\t0\t1\n"},
        {"a move from outside", kHead + "M\tf\t/etc/passwd\tb\t3\t100\t0\t644\t" + kDigest + "\nend\t0\t0\t1\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // Fresh objects for each case, so that a reason left from the case before cannot satisfy
        // the check on problem.
        Manifest manifest;
        CString problem;
        EXPECT_FALSE(ParseManifest(test.text, manifest, problem));
        EXPECT_FALSE(problem.IsEmpty());
    }
    Manifest manifest;
    CString problem;
    // The control: the undamaged text built from the same pieces parses. Without it, a mistake in
    // kHead or in the folder line would make the cases pass for the wrong reason.
    EXPECT_TRUE(ParseManifest(good, manifest, problem)) << problem.ToFileName();
}

// Random damage of every kind a medium does: whatever the reader accepts
// holds only paths below the root, and nothing crashes.
TEST(ManifestTest, RandomlyDamagedManifestsNeverCrashAndNeverLeaveTheRoot)
{
    const std::string text = EncodeManifest(Sample());
    // The seed is fixed and the standard defines the sequence of mt19937, so a failing round comes
    // back on the next run.
    std::mt19937 random(20261222);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string damaged = text;
        const int changes = 1 + static_cast<int>(random() % 4);
        // One to four changes are stacked in a round. A truncation at 0 empties the text, and the
        // loop must stop there, because the next line would take a remainder by zero.
        for (int k = 0; k < changes && !damaged.empty(); ++k) {
            const size_t at = random() % damaged.size();
            switch (random() % 4) {
            // May put back the same byte, so a round can leave the text as it was and be accepted
            // rightly.
            case 0: damaged[at] = static_cast<char>(random()); break;
            // Removes one to eight bytes; near the end erase takes just what is left.
            case 1: damaged.erase(at, 1 + random() % 8); break;
            // Picks from the seven characters that matter most to the format: separators, dots,
            // the backslash, tab, line break and the start of a hex escape. The remainder by 7
            // keeps the literal's closing NUL out.
            case 2: damaged.insert(at, 1, "/.\\\t\n0x"[random() % 7]); break;
            case 3: damaged.resize(at); break;
            }
        }
        Manifest manifest;
        CString problem;
        if (!ParseManifest(damaged, manifest, problem)) {
            EXPECT_FALSE(problem.IsEmpty());
            continue;
        }
        // Acceptance is no failure in itself: a changed digit in a time can still be a valid
        // number. What counts is that the accepted paths stay below the root.
        ++accepted;
        for (const ManifestEntry& entry : manifest.entries) {
            EXPECT_TRUE(IsPathBelowRoot(entry.path.Str()));
            // Empty only for a link that the manifest alone carries.
            EXPECT_TRUE(IsPathBelowRoot(entry.transferPath.Str()) ||
                        (entry.transferPath.IsEmpty() && entry.kind == ManifestKind::Link));
        }
        for (const ManifestRecord& record : manifest.records)
            EXPECT_TRUE(IsPathBelowRoot(record.path.Str()));
    }
    // At least one round must be refused, or a reader that accepts everything with harmless paths
    // would pass.
    EXPECT_LT(accepted, 20000);
}

TEST(ManifestTest, PathsBelowTheRoot)
{
    // Dots are refused only when they are the whole name between separators: "..d", "..." and
    // ".hidden" are ordinary names.
    for (const char16_t* path : {u"a", u"a/b c/..d", u"...", u".hidden/x"})
        EXPECT_TRUE(IsPathBelowRoot(path)) << CString(path).ToFileName();
    // Each has an empty name, "." or ".." somewhere. "a/../b" would end below the root if
    // resolved, but the path is judged by its names and not by where it leads.
    for (const char16_t* path : {u"", u"/a", u"a/", u"a//b", u".", u"..", u"a/./b", u"a/../b", u"a/.."})
        EXPECT_FALSE(IsPathBelowRoot(path)) << CString(path).ToFileName();
}
