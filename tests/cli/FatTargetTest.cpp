// A target on a FAT32 or exFAT medium, filled with the source's files and
// their times: its snapshot records its file system, the comparison on the
// source proposes the options for the times the medium rounded, and with
// them nothing is sent again.

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/cli/CliRunner.h"
#include "tests/support/MountedMedium.h"
#include "tests/support/TempTree.h"

namespace {

// Gives back the raw status of std::system, which is 0 when the shell ran the command and it
// succeeded, so callers compare it with 0 and read nothing else from it.
int Shell(const std::string& command) { return std::system(command.c_str()); }

// The options that the outcome's proposal names, or none.
std::vector<std::string> ProposedOptions(const std::string& out)
{
    std::smatch found;
    // The one group takes the whole run of options, each with an optional value and a space. The
    // space before "leave them" is given back by the last option's optional one. The dot matches
    // no line break, so the sentence has to stand on a single line of the output.
    if (!std::regex_search(out, found, std::regex("differ from the snapshot by their times alone.*: compare and copy "
                                                  "with ((?:--[a-z-]+(?:=[0-9]+)? ?)+) leave them")))
        return {};
    std::vector<std::string> options;
    // A named copy, because the iterators below point into the string they search: it has to live
    // as long as the loop does.
    const std::string text = found[1].str();
    // Cuts the run apart: "--modify-window=1 --ignore-creation-time" gives two elements, each
    // ready to be passed as one argument.
    const std::regex option("--[a-z-]+(=[0-9]+)?");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        options.push_back(it->str());
    return options;
}

class FatTargetTest : public ::testing::TestWithParam<MediumKind> {};

TEST_P(FatTargetTest, TheProposedWindowLeavesTheMediumsTimesAlone)
{
    MountedMedium medium(GetParam());
    MEDIUM_OR_SKIP(medium);
    TempTree tree;
    // Odd seconds, which FAT's 2-second steps cannot keep.
    tree.File("S/a.txt", "first");
    tree.File("S/Docs/b.txt", "second file");
    tree.File("S/Docs/c.bin", PatternContent(70000));
    tree.SetModified("S/a.txt", 1500000001);
    tree.SetModified("S/Docs/b.txt", 1500000003);
    tree.SetModified("S/Docs/c.bin", 1500000005);
    // "/." copies what is in S rather than S itself, so paths in T match those in S. Without the
    // preserved timestamps the copies would carry the time of copying, and the differences would
    // no longer be those of the medium's rounding.
    ASSERT_EQ(Shell("mkdir '" + medium.Path("T") + "' && cp -r --preserve=timestamps '" + tree.Path("S") + "/.' '" +
                    medium.Path("T") + "/'"),
              0);
    const std::string snap = tree.Path("snap.fsi");
    ASSERT_EQ(RunCli({"snapshot", medium.Path("T"), snap}).exitCode, 0);

    const CliResult plain = RunCli({"compare", snap, tree.Path("S")});
    ASSERT_EQ(plain.exitCode, 0) << plain.out << plain.err;
    // The contents are equal, yet all three files count as changed, because without options a
    // difference in time is enough.
    EXPECT_TRUE(Contains(plain.out, "Необходимо скопировать: 3\n")) << plain.out;
    const std::vector<std::string> options = ProposedOptions(plain.out);
    ASSERT_FALSE(options.empty()) << "no proposal: " << plain.out;
    if (GetParam() == MediumKind::Fat32) {
        EXPECT_TRUE(Contains(plain.out, "(the snapshot's folder is on FAT")) << plain.out;
        // In 2-second steps 1500000001 becomes 1500000000 or 1500000002, one second off either
        // way, so a window of 1 covers it. For exFAT the test asks only that some option is
        // proposed.
        EXPECT_NE(std::find(options.begin(), options.end(), "--modify-window=1"), options.end()) << plain.out;
    }

    // The options go in exactly as they were read from the output, between the command and its
    // operands, so a proposal that the program itself would not accept fails here.
    std::vector<std::string> compare{"compare"};
    compare.insert(compare.end(), options.begin(), options.end());
    compare.insert(compare.end(), {snap, tree.Path("S")});
    const CliResult eased = RunCli(compare);
    EXPECT_EQ(eased.exitCode, 0) << eased.err;
    EXPECT_TRUE(Contains(eased.out, "Необходимо скопировать: 0\nНеобходимо удалить: 0\n")) << eased.out;
    EXPECT_FALSE(Contains(eased.out, "times alone")) << eased.out;

    std::vector<std::string> copy{"copy"};
    copy.insert(copy.end(), options.begin(), options.end());
    copy.insert(copy.end(), {snap, tree.Path("S"), tree.Path("X")});
    const CliResult copied = RunCli(copy);
    EXPECT_EQ(copied.exitCode, 0) << copied.out << copied.err;
    // A copy with nothing to send still succeeds, but it must not bring over the files or the
    // subfolder.
    EXPECT_FALSE(tree.Exists("X/a.txt"));
    EXPECT_FALSE(tree.Exists("X/Docs"));
}

// The last argument names each instance after its medium. GoogleTest needs these names to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Media, FatTargetTest, ::testing::Values(MediumKind::Fat32, MediumKind::Exfat),
                         [](const auto& medium) { return MediumName(medium.param); });

}  // namespace
