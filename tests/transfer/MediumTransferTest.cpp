// The transfer on the media users carry: exFAT, FAT32 and NTFS images
// mounted through FUSE. What each medium can hold is found by trying, and
// a tree with modes, times, links, empty folders, names the medium refuses,
// names that differ in case alone and a file too large for the medium goes
// copy -> medium -> apply and arrives as the source has it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/platform/FaultSeam.h"
#include "tests/support/JobFixture.h"
#include "tests/support/MountedMedium.h"
#include "tests/transfer/CopyFixture.h"
#include "tests/transfer/TransferTree.h"
#include "transfer/ApplyJob.h"
#include "transfer/Manifest.h"
#include "transfer/MediumTraits.h"

namespace {

constexpr uint64_t kPartLimit = uint64_t{1} << 20;  // a FAT medium, modelled small

class MediumTransferTest : public CopyFixture, public ::testing::WithParamInterface<MediumKind> {
protected:
    // The tree a user's folder may well hold, with every case a medium lacks.
    void MakeSource()
    {
        MakeTreeOfEveryCase(tree);
        tree.File("src/odd:folder./inside.txt", "inside");
        // Sparse: a hole, then bytes, larger than the medium's largest file.
        const std::string big = tree.Path("src/big.bin");
        ASSERT_EQ(std::system(("truncate -s 3M " + Quoted(big) + " && printf tail >> " + Quoted(big)).c_str()), 0);
        SetModifiedExactly(tree, "src/big.bin", 1400000000, 5);
        tree.Folder("TG");
    }

    CString Transfer() const { return CString::FromFileName(medium.Path("transfer")); }

    // The whole source, onto a medium whose largest file is small.
    void CopySourceToTheMedium()
    {
        MakeSource();
        ScanSource();
        {
            faults::ScopedFault small(faults::Op::LargestFile, Transfer(), 1, kPartLimit);
            CopyTo(Transfer());
        }
        ASSERT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
    }

    ApplyOutcome Apply() const
    {
        ApplyOptions options;
        options.date = u"2026-12-25";
        return CApplyJob(Transfer(), tree.Text("TG"), options).Run();
    }

    MountedMedium medium{GetParam()};
};

std::string Lines(const std::vector<CString>& lines)
{
    std::string text;
    for (const CString& line : lines)
        text += line.ToFileName() + "\n";
    return text;
}

}  // namespace

TEST_P(MediumTransferTest, WhatTheMediumHoldsIsFoundByTrying)
{
    MEDIUM_OR_SKIP(medium);
    const MediumTraits traits = ProbeMedium(CString::FromFileName(medium.Root()));
    const bool fat = GetParam() != MediumKind::Ntfs;
    EXPECT_FALSE(traits.holdsModes);
    EXPECT_EQ(traits.holdsLinks, !fat);
    EXPECT_EQ(traits.caseBlind, fat);
    EXPECT_EQ(traits.refusedCharacters.find(u':') != std::u16string::npos, fat);
    EXPECT_EQ(traits.refusedCharacters.find(u'\x01') != std::u16string::npos, fat);
    EXPECT_EQ(traits.largestFile, GetParam() == MediumKind::Fat32 ? 0xFFFFFFFFu : 0u);
    EXPECT_FALSE(traits.HoldsEverything());
    // Nothing of the trying is left behind.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(medium.Root()))
        left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
}

TEST_P(MediumTransferTest, TheTargetBecomesTheSourceThroughTheMedium)
{
    MEDIUM_OR_SKIP(medium);
    ASSERT_NO_FATAL_FAILURE(CopySourceToTheMedium());
    EXPECT_EQ(worker.state.m_nCopied, worker.state.m_CopyList.GetSize()) << "every file and link counted as it travels";
    // The large file travels in parts of the medium's largest file at most.
    Manifest manifest;
    CString problem;
    ASSERT_TRUE(ReadManifestFile(Transfer() + u"/RemoveFiles.tarvik-manifest", manifest, problem))
        << problem.ToFileName();
    for (const ManifestEntry& entry : manifest.entries) {
        if (entry.path == u"big.bin") {
            EXPECT_EQ(entry.parts, 4u);
        }
    }

    const ApplyOutcome outcome = Apply();
    EXPECT_TRUE(outcome.Clean()) << Lines(outcome.errors) << Lines(outcome.conflicts) << Lines(outcome.kept);
    EXPECT_EQ(TreeState(tree.Path("TG"), tree.Path("target.txt")), TreeState(tree.Path("src"), tree.Path("source.txt")));

    const ApplyOutcome again = Apply();
    EXPECT_TRUE(again.Clean()) << Lines(again.errors);
    EXPECT_EQ(again.placed, 0) << "a second run finds everything in place";
}

// By hand: the transfer's content over the target, then the deletion
// script there. It puts every name the medium refused in place and makes
// the empty folders; the outcome counts what only apply restores.
TEST_P(MediumTransferTest, TheByHandRouteDoesWhatTheOutcomePromises)
{
    MEDIUM_OR_SKIP(medium);
    ASSERT_NO_FATAL_FAILURE(CopySourceToTheMedium());
    // No medium here keeps modes: every entry that travels needs apply to be exact.
    EXPECT_GE(worker.state.m_nApplyOnly, worker.state.m_CopyList.GetSize());
    const std::string target = tree.Path("TG");
    ASSERT_EQ(std::system(("cp -a " + Quoted(medium.Path("transfer")) + "/. " + Quoted(target) + " && sh " +
                           Quoted(target + "/RemoveFiles.sh") + " >/dev/null")
                              .c_str()),
              0);
    for (const char* name : {"names/a:b", "names/q?", "names/star*", "names/quote\"", "names/dot.", "names/blank ",
                             "odd:folder./inside.txt", "sub/Report.TXT", "sub/report.txt", "sub/case", "plain.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(tree.Read(std::string("TG/") + name), tree.Read(std::string("src/") + name));
    }
    EXPECT_TRUE(FactsOf(tree, "TG/sub/CASE").folder);
    EXPECT_TRUE(FactsOf(tree, "TG/empty").folder);
    EXPECT_TRUE(FactsOf(tree, "TG/deep/er").folder);
    EXPECT_FALSE(tree.Exists("TG/RemoveFiles.sh"));
    // What is left under a transfer name is the file in parts, which only apply joins.
    const std::string left = TreeState(target, tree.Path("left.txt"));
    EXPECT_NE(left.find(".~tarvik-name."), std::string::npos);
    EXPECT_FALSE(tree.Exists("TG/big.bin"));
}

INSTANTIATE_TEST_SUITE_P(Media, MediumTransferTest,
                         ::testing::Values(MediumKind::Exfat, MediumKind::Fat32, MediumKind::Ntfs),
                         [](const ::testing::TestParamInfo<MediumKind>& kind) { return MediumName(kind.param); });

namespace {

class FullMediumTest : public CopyFixture {
protected:
    CString Transfer() const { return CString::FromFileName(medium.Path("transfer")); }

    // fusefat reports no size: the copy starts, and the medium fills on its way.
    MountedMedium medium{MediumKind::Fat32, 34};
};

}  // namespace

TEST_F(FullMediumTest, AMediumThatFillsLeavesATransferThatApplyPlacesWithoutRemovingAnything)
{
    MEDIUM_OR_SKIP(medium);
    tree.File("src/a.bin", std::string(12 << 20, 'a'));
    tree.File("src/b.bin", std::string(12 << 20, 'b'));
    tree.File("src/c.bin", std::string(12 << 20, 'c'));
    tree.File("TG/old.txt", "stays: nothing is removed by a partial transfer");
    ScanSource();
    CopyTo(Transfer());
    ASSERT_EQ(Errors().size(), 1u) << ::testing::PrintToString(Errors());
    // The cause as the user sees it, then the driver's own reason.
    EXPECT_NE(Errors()[0].find("c.bin - на носителе нет места: "), std::string::npos) << Errors()[0];
    EXPECT_FALSE(std::filesystem::exists(medium.Path("transfer/RemoveFiles.tarvik-plan")));

    ApplyOptions options;
    options.date = u"2026-12-25";
    const ApplyOutcome outcome = CApplyJob(Transfer(), tree.Text("TG"), options).Run();
    EXPECT_EQ(outcome.end, ApplyOutcome::End::Done) << Lines(outcome.errors);
    EXPECT_FALSE(outcome.complete);
    EXPECT_EQ(outcome.placed, 2);
    EXPECT_EQ(tree.Read("TG/b.bin"), tree.Read("src/b.bin"));
    EXPECT_FALSE(tree.Exists("TG/c.bin"));
    EXPECT_TRUE(tree.Exists("TG/old.txt"));
}

// A copy killed on its way leaves its plan and what arrived; the next copy
// into the folder removes both, so that nothing of it travels unlisted.
TEST_F(FullMediumTest, WhatAKilledCopyLeftIsRemovedByTheNextCopy)
{
    MEDIUM_OR_SKIP(medium);
    tree.File("src/first/one.txt", "one");
    tree.File("src/first/two.txt", "two");
    ScanSource();
    CopyTo(Transfer());
    ASSERT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
    // As a kill before the end leaves it: the plan, the files, no manifest.
    std::filesystem::rename(medium.Path("transfer/RemoveFiles.tarvik-manifest"),
                            medium.Path("transfer/RemoveFiles.tarvik-plan"));

    tree.Remove("src/first");
    tree.File("src/second.txt", "second");
    ScanSource();
    CopyTo(Transfer());
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
    EXPECT_FALSE(std::filesystem::exists(medium.Path("transfer/first")));
    EXPECT_FALSE(std::filesystem::exists(medium.Path("transfer/RemoveFiles.tarvik-plan")));
    EXPECT_TRUE(std::filesystem::exists(medium.Path("transfer/second.txt")));
}
