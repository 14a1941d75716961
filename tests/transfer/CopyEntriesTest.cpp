// What arrives for each kind of entry: files and the folders made for them
// with the source's permission bits and times, links made anew, special
// files left alone, entries that changed kind under their staging names, and
// no temporary file left behind by this copy or an earlier one.

#include <gmock/gmock.h>

#include "engine/platform/CFile.h"
#include "engine/platform/FileMetadata.h"
#include "tests/support/DeepChain.h"
#include "tests/support/JobFixture.h"
#include "tests/transfer/CopyFixture.h"
#include "transfer/CopyJob.h"

using ::testing::IsEmpty;

namespace {

class CopyEntriesTest : public CopyFixture {
protected:
    // Sets the flag by hand on the scanned entry, so ScanSource must come first: a new scan would
    // fill the table again, and an unknown path is reported by IndexOf as a test failure.
    void MarkChangedKind(std::string_view relative) { worker.state.m_SourceItems[IndexOf(relative)].m_bChanged = CHANGED_KIND; }
};

TEST_F(CopyEntriesTest, FilesAndTheFoldersMadeForThemGetTheSourcesPermissionsAndTimes)
{
    struct Case {
        const char* name;
        unsigned permissions;  // given to the source
        unsigned arrives;
    };
    // Files at the root and in nested folders, since a folder made on the way needs permissions of
    // its own. Only the set-user case arrives different from its source: 04755 becomes 0755.
    const Case files[] = {
        {"tool.sh", 0755, 0755},
        {"read-only.txt", 0444, 0444},
        {"private/key", 0600, 0600},
        {"private/deeper/notes", 0640, 0640},
        {"setuid", 04755, 0755},  // the copy is not the owner's: no set-user bit
    };
    const Case folders[] = {{"private", 0700, 0700}, {"private/deeper", 0750, 0750}};
    int64_t seconds = 946684800;  // 2000-01-01
    for (const Case& file : files) {
        tree.File(std::string("src/") + file.name, file.name);
        SetPermissions(tree, std::string("src/") + file.name, file.permissions);
        // The times are an hour apart, the first being 01:00 on 2000-01-01, so a copy that took
        // another file's time would show. The nanoseconds reveal a time rounded to seconds or
        // microseconds.
        SetModifiedExactly(tree, std::string("src/") + file.name, seconds += 3600, 123456789);
    }
    // The table of files names none of these folders by itself; they come into being with the
    // files below them, so their permissions can be set only now.
    for (const Case& folder : folders)
        SetPermissions(tree, std::string("src/") + folder.name, folder.permissions);
    ScanSource();
    // The two settings move the data in different ways, and both must carry permissions and times.
    // A separate destination for each round means the second one has to create its files and
    // folders anew.
    for (const bool checksums : {false, true}) {
        worker.options.m_bChecksums = checksums;
        const std::string out = checksums ? "with" : "without";
        CopyTo(out);
        EXPECT_THAT(Errors(), IsEmpty());
        EXPECT_TRUE(worker.state.m_bTransferComplete);
        for (const Case& file : files) {
            // The source is read back instead of being compared with the values set above, so a
            // file system that stores coarser times still gives equal results on both sides.
            const EntryFacts source = FactsOf(tree, std::string("src/") + file.name);
            const EntryFacts copy = FactsOf(tree, out + "/" + file.name);
            EXPECT_EQ(tree.Read(out + "/" + file.name), file.name);
            EXPECT_EQ(copy.permissions, file.arrives) << file.name;
            EXPECT_EQ(copy.modifiedSeconds, source.modifiedSeconds) << file.name;
            EXPECT_EQ(copy.modifiedNanoseconds, source.modifiedNanoseconds) << file.name;
        }
        for (const Case& folder : folders)
            EXPECT_EQ(FactsOf(tree, out + "/" + folder.name).permissions, folder.arrives) << folder.name;
    }
}

TEST_F(CopyEntriesTest, AFolderThatExistedKeepsItsPermissions)
{
    tree.File("src/sub/a.txt", "alpha");
    SetPermissions(tree, "src/sub", 0700);
    // This folder stands before the copy starts, and with other permissions than the source's
    // 0700. The rule is that only a folder made by the job takes the source's bits, so 0755 must
    // survive.
    tree.Folder("out/sub");
    SetPermissions(tree, "out/sub", 0755);
    ScanSource();
    CopyTo();
    EXPECT_EQ(tree.Read("out/sub/a.txt"), "alpha");
    EXPECT_EQ(FactsOf(tree, "out/sub").permissions, 0755u);
}

TEST_F(CopyEntriesTest, LinksAreMadeAnewWithTheirTargetTextAndTime)
{
    tree.File("src/a.txt", "alpha");
    tree.Folder("src/sub");
    tree.File("outside.txt", "not to be exported");
    // Targets that exist, are missing, are absolute, or climb out of the source. The text of
    // src/sub/loop leads back to src, which holds sub again, so following it would go round
    // without end.
    const std::pair<const char*, std::string> links[] = {
        {"to-file", "a.txt"},
        {"dangling", "missing/nowhere"},
        {"outside", tree.Path("outside.txt")},
        {"up-and-out", "../outside.txt"},
        {"sub/loop", ".."},
    };
    for (const auto& [name, target] : links) {
        tree.Link(std::string("src/") + name, target);
        // The time is put on the link itself, which also works for the dangling one. Five
        // nanoseconds would be lost in any rounding to microseconds.
        SetModifiedExactly(tree, std::string("src/") + name, 1000000000, 5);
    }
    ScanSource();
    // ScanSource has listed a.txt along with the links. The list is rebuilt from the links alone,
    // so that exactly five entries are due and a.txt can serve as the one that must stay away.
    worker.state.m_CopyList.RemoveAll();
    for (const auto& link : links)
        ListForCopy(std::string("src/") + link.first);
    CopyTo();

    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(worker.state.m_nCopied, 5);
    for (const auto& [name, target] : links) {
        const EntryFacts copy = FactsOf(tree, std::string("out/") + name);
        EXPECT_TRUE(copy.link) << name;
        EXPECT_EQ(copy.target, target) << name;
        EXPECT_EQ(copy.modifiedSeconds, 1000000000) << name;
        EXPECT_EQ(copy.modifiedNanoseconds, 5) << name;
        // The digest of a link covers its target text, not the content it points to; that is why
        // the dangling link has one too.
        EXPECT_EQ(DigestOf(worker.state.m_SourceItems[IndexOf(std::string("src/") + name)]), Md5Of(target)) << name;
    }
    EXPECT_FALSE(tree.Exists("out/a.txt")) << "only listed entries arrive";
}

TEST_F(CopyEntriesTest, WhatStandsAtTheDestinationIsReplacedNeverFollowed)
{
    tree.File("src/a.txt", "new content");
    tree.Link("src/l", "a.txt");
    tree.File("src/sub/deeper/b.txt", "bravo");
    tree.File("victim.txt", "must stay");
    tree.Folder("victim-folder");
    ScanSource();
    tree.Folder("out");
    // Writing through this link would put the new content into victim.txt. The job has to replace
    // the link itself by a regular file.
    tree.Link("out/a.txt", tree.Path("victim.txt"));
    tree.Link("out/l", tree.Path("victim-folder"));
    tree.Link("out/sub", tree.Path("victim-folder"));  // a folder on the way
    CopyTo();

    EXPECT_THAT(Errors(), IsEmpty());
    // FactsOf does not follow links, so this holds only if the link was replaced by a real folder;
    // a link to victim-folder would give false.
    EXPECT_TRUE(FactsOf(tree, "out/sub").folder);
    EXPECT_EQ(tree.Read("out/sub/deeper/b.txt"), "bravo");
    EXPECT_FALSE(tree.Exists("victim-folder/deeper"));
    EXPECT_FALSE(FactsOf(tree, "out/a.txt").link);
    EXPECT_EQ(tree.Read("out/a.txt"), "new content");
    EXPECT_EQ(FactsOf(tree, "out/l").target, "a.txt");
    EXPECT_EQ(tree.Read("victim.txt"), "must stay");
    // If out/l were taken for the folder it points to, the new link would land inside that folder
    // under its own name.
    EXPECT_FALSE(tree.Exists("victim-folder/l"));
}

TEST_F(CopyEntriesTest, SpecialFilesAreNeverOpenedAndNeverAnError)
{
    tree.Folder("src");
    tree.Fifo("src/pipe");  // an open would block the job for ever
    tree.File("src/a.txt", "alpha");
    ScanSource();
    // Without the FIFO in the list the checks below would pass and prove nothing, so the test
    // stops here if the fixture left it out.
    ASSERT_EQ(worker.state.m_CopyList.GetSize(), 2) << "the fixture lists the FIFO too";
    CopyTo();
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_FALSE(tree.Exists("out/pipe"));
    EXPECT_EQ(tree.Read("out/a.txt"), "alpha");
    // The skipped FIFO is not counted as copied, yet it does not keep the transfer from being
    // complete.
    EXPECT_EQ(worker.state.m_nCopied, 1);
    EXPECT_TRUE(worker.state.m_bTransferComplete);
}

TEST_F(CopyEntriesTest, EntriesThatChangedKindArriveUnderTheirStagingNames)
{
    tree.File("src/was-folder", "now a file");
    tree.File("src/was-file/top.txt", "top");
    tree.File("src/was-file/inner/deep.txt", "deep");
    SetPermissions(tree, "src/was-file/inner", 0700);
    tree.Link("src/was-file-too", "was-folder");
    tree.File("src/p/x/y.txt", "nested");
    tree.File("src/plain.txt", "plain");
    ScanSource();
    // The marks go onto entries of the finished scan. They cover a file, a folder with content, a
    // link, and a folder below one that did not change.
    for (const char* changed : {"src/was-folder", "src/was-file", "src/was-file-too", "src/p/x"})
        MarkChangedKind(changed);
    CopyTo();

    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(tree.Read("out/.~tarvik-new.was-folder"), "now a file");
    // The prefix belongs to the changed entry's own name and not to what lies below it:
    // was-file/inner/deep.txt changes in its first part, while inner and deep.txt keep their
    // names.
    EXPECT_EQ(tree.Read("out/.~tarvik-new.was-file/top.txt"), "top");
    EXPECT_EQ(tree.Read("out/.~tarvik-new.was-file/inner/deep.txt"), "deep");
    EXPECT_EQ(FactsOf(tree, "out/.~tarvik-new.was-file/inner").permissions, 0700u);
    // The target text stays as the source has it, although was-folder itself arrived under a
    // staging name in this run.
    EXPECT_EQ(FactsOf(tree, "out/.~tarvik-new.was-file-too").target, "was-folder");
    // The parent p did not change, so the prefix is put in the middle of the path, on x alone.
    EXPECT_EQ(tree.Read("out/p/.~tarvik-new.x/y.txt"), "nested");
    EXPECT_EQ(tree.Read("out/plain.txt"), "plain");
    // Nothing may appear under the real names: the copy leaves both kinds of changed entries and
    // their folders at the staging names.
    for (const char* real : {"out/was-folder", "out/was-file", "out/was-file-too", "out/p/x"})
        EXPECT_FALSE(tree.Exists(real)) << real;
}

TEST_F(CopyEntriesTest, LeftoversOfAnInterruptedCopyAreRemovedAndNothingElse)
{
    tree.File("src/a.txt", "alpha");
    ScanSource();
    // Leftovers are looked for at any depth, also inside a staging folder and in folders that the
    // present copy list does not touch.
    const char* leftovers[] = {"out/.~tarvik-part.a.txt", "out/deep/er/.~tarvik-part.b.bin",
                               "out/.~tarvik-new.s/.~tarvik-part.c"};
    // Near misses: a finished file beside a leftover, staged entries, a name with the prefix in
    // its middle, and a matching name outside the destination. Only a name that begins with the
    // temporary prefix, below the destination, may go.
    const char* kept[] = {"out/deep/er/b.bin", "out/.~tarvik-new.s/c", "out/.~tarvik-new.t", "out/x.~tarvik-part.y",
                          "elsewhere/.~tarvik-part.z"};
    for (const char* name : leftovers)
        tree.File(name, "half");
    for (const char* name : kept)
        tree.File(name, "whole");
    // The link's own name matches, so the link is removed; the file it points to is in the kept
    // list and must still be there.
    tree.Link("out/.~tarvik-part.link", tree.Path("elsewhere/.~tarvik-part.z"));
    tree.Link("out/linked", tree.Path("elsewhere"));  // never walked through
    CopyTo();

    EXPECT_THAT(Errors(), IsEmpty());
    for (const char* name : leftovers)
        EXPECT_FALSE(tree.Exists(name)) << name;
    // FactsOf looks at the link itself. A check that followed it would mix up a removed link with
    // one whose target is gone.
    EXPECT_FALSE(FactsOf(tree, "out/.~tarvik-part.link").exists);
    for (const char* name : kept)
        EXPECT_EQ(tree.Read(name), "whole") << name;
    EXPECT_EQ(tree.Read("out/a.txt"), "alpha");
}

TEST_F(CopyEntriesTest, ANameWithNoRoomForTheTemporaryPrefixStillArrives)
{
    // Linux file systems commonly allow 255 bytes in a name. The temporary prefix takes 14 bytes,
    // so prefix and name together would need 269 and cannot be created.
    const std::string longest(255, 'n');
    const std::string cyrillic = std::string(120, 'a') + [] {
        std::string text;
        for (int i = 0; i < 45; ++i)
            text += "ж";  // two bytes each
        return text;
    }();
    tree.File("src/" + longest, "long");
    tree.File("src/" + cyrillic, "cyrillic");
    ScanSource();
    CopyTo();
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(tree.Read("out/" + longest), "long");
    EXPECT_EQ(tree.Read("out/" + cyrillic), "cyrillic");
}

// Reads through the platform layer, which reaches paths of any length.
std::string ReadDeep(const std::string& path)
{
    // A failed open comes back as text that no test file holds, so the comparison in the test
    // fails and shows the reason.
    CFile file;
    if (!file.Open(CString::FromFileName(path), CFile::modeRead))
        return "<cannot open>";
    // One read of at most 1024 bytes, then the string is cut to the count that was read. That is
    // enough for the three-byte files here; a longer file would come back shortened.
    std::string content(1024, '\0');
    content.resize(file.Read(content.data(), content.size()));
    return content;
}

TEST_F(CopyEntriesTest, ATreeFarDeeperThanAnyPathArrivesWhole)
{
    tree.Folder("src");
    tree.Folder("out");
    const DeepChain source(tree.Path("src"), 1500, "d");
    const DeepChain removesTheCopy(tree.Path("out"), 1, "d");
    // One file at the very end of the chain and one a level above it, so the job has to handle
    // content at two depths.
    source.File(1500, "bottom", "abc");
    source.File(1499, "above", "xyz");
    ScanSource();
    CopyTo();

    EXPECT_THAT(Errors(), IsEmpty());
    // Only files are counted: the folders made on the way add nothing to the two.
    EXPECT_EQ(worker.state.m_nCopied, 2);
    // The path of the copy is the source path with its root exchanged: the part after src is kept
    // and out is put in front.
    const std::string bottom = tree.Path("out") + source.Bottom().substr(tree.Path("src").size()) + "/bottom";
    // Guards the test itself: with a short path the checks below would say nothing about deep
    // trees.
    ASSERT_GT(bottom.size(), 3000u);
    EXPECT_EQ(ReadDeep(bottom), "abc");
    EntryMetadata copy, original;
    ASSERT_TRUE(ReadEntryMetadata(CString::FromFileName(bottom), copy));
    ASSERT_TRUE(ReadEntryMetadata(CString::FromFileName(source.Bottom() + "/bottom"), original));
    // The source got its time when it was written, so equal nanoseconds in a file made later mean
    // that the time was carried over.
    EXPECT_EQ(copy.modifiedNanoseconds, original.modifiedNanoseconds);
    EXPECT_EQ(copy.permissions, original.permissions);
}

}  // namespace
