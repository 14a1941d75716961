// The transfer as one archive: a tree with modes, times to the nanosecond,
// links, empty folders, names FAT refuses and names that differ in case
// alone goes into Transfer.tar (or .tar.zst) on a local folder, an exFAT and
// a FAT32 medium, and by hand (tar, then the deletion script) the target
// becomes the source, and so does apply, streaming from the archive. Both
// GNU tar and bsdtar read the archive, and the manifest knows each part of
// it by size and MD5; apply refuses a damaged part or member.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>

#include "engine/platform/FaultSeam.h"
#include "store/Md5.h"
#include "tests/support/JobFixture.h"
#include "tests/support/MountedMedium.h"
#include "tests/transfer/CopyFixture.h"
#include "tests/transfer/TransferTree.h"
#include "transfer/ApplyJob.h"
#include "transfer/Manifest.h"

namespace {

// Turns every bit of one byte over, at `offset` or the last one before it:
// damage whatever the byte held.
void FlipByte(const std::string& path, std::uintmax_t offset)
{
    const std::uintmax_t size = std::filesystem::file_size(path);
    // An empty file has no byte to turn over, and `size - 1` would wrap round to the largest
    // value. The assertion leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_GT(size, 0u) << path;
    // Clamped to the last byte: offset 600 in a file of 200 bytes becomes 199.
    const auto at = static_cast<std::streamoff>(std::min(offset, size - 1));
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.seekg(at)) << path;
    const int byte = file.get();
    // Reading moved the shared file position one byte on, so it must go back; a stream also needs
    // a seek between a read and a write.
    ASSERT_TRUE(file.seekp(at));
    // The complement differs from every possible value, so 0x41 becomes 0xbe and no byte can stay
    // as it was.
    file.put(static_cast<char>(~byte));
    ASSERT_TRUE(file.flush()) << path;
}

constexpr uint64_t kPartLimit = uint64_t{1} << 20;  // a FAT medium's largest file, modelled small

// ParamName uses these values as indexes into its array of names, so both must keep the same
// order.
enum class Place { LocalFolder, Exfat, Fat32 };

std::string Output(const std::string& command, const std::string& scratch)
{
    // The redirection binds to the last command of a pipeline, and the exit status is that
    // command's too: a failure earlier in the pipe shows only in the text. A failed status is
    // recorded, yet the text is still returned.
    EXPECT_EQ(std::system((command + " > " + Quoted(scratch)).c_str()), 0) << command;
    std::ifstream in(scratch);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs each test for a place and a packing. CopyOneFile makes the transfer and loads its manifest;
// JoinedParts, RewriteArchive and the tests then take the archive's parts from that manifest, so
// the copy has to come first.
class OneFileTransferTest : public CopyFixture, public ::testing::WithParamInterface<std::tuple<Place, bool>> {
protected:
    void SetUp() override
    {
        // For a local folder the pointer stays null, and TransferPath and the tests read that null
        // as "no medium".
        if (Where() != Place::LocalFolder)
            medium = std::make_unique<MountedMedium>(Where() == Place::Exfat ? MediumKind::Exfat : MediumKind::Fat32);
    }
    Place Where() const { return std::get<0>(GetParam()); }
    bool Compressed() const { return std::get<1>(GetParam()); }
    std::string TransferPath() const { return medium ? medium->Path("transfer") : tree.Path("transfer"); }
    // The name of an archive in one piece; a split one adds .000, .001 and so on to it.
    std::string ArchiveName() const { return Compressed() ? "Transfer.tar.zst" : "Transfer.tar"; }

    void MakeSource()
    {
        MakeTreeOfEveryCase(tree);
        // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so this name survives only if
        // names are carried as bytes.
        tree.File("src/names/\xff\xfe-not-utf8", "bytes");
        SetPermissions(tree, "src/sub", 0700);
        const std::string big = tree.Path("src/big.bin");
        // Random bytes do not compress, so with or without zstd the archive exceeds kPartLimit:
        // 3000000 bytes need at least three parts of 1048576.
        ASSERT_EQ(std::system(("head -c 3000000 /dev/urandom > " + Quoted(big)).c_str()), 0);
        SetModifiedExactly(tree, "src/big.bin", 1400000000, 5);
        // The target starts as an empty folder beside src.
        tree.Folder("TG");
    }

    // Makes the source, scans it and copies it as one archive, then loads the manifest the copy
    // wrote. The options must be set before CopyTo, and the manifest is read last because it lists
    // the parts only once they exist.
    void CopyOneFile()
    {
        MakeSource();
        ScanSource();
        worker.options.m_bOneFile = true;
        worker.options.m_bCompress = Compressed();
        const CString transfer = CString::FromFileName(TransferPath());
        if (Where() == Place::Fat32) {
            // The limit holds while this object lives, so the copy has to run inside the same
            // block.
            faults::ScopedFault small(faults::Op::LargestFile, transfer, 1, kPartLimit);
            CopyTo(transfer);
        } else {
            CopyTo(transfer);
        }
        ASSERT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
        CString problem;
        ASSERT_TRUE(ReadManifestFile(transfer + u"/RemoveFiles.tarvik-manifest", manifest, problem))
            << problem.ToFileName();
    }

    // The archive's bytes, its parts joined, on standard output.
    std::string JoinedParts() const
    {
        // Follows the manifest's order, which must be the order of the cut: .000, then .001. The
        // result is a command to put at the head of a pipeline, and it still yields compressed
        // bytes when the archive is compressed.
        std::string command = "cat";
        for (const ArchivePart& part : manifest.archive)
            command += " " + Quoted(TransferPath() + "/" + part.name.ToFileName());
        return command;
    }

    ApplyOutcome Apply(ApplyOptions options) const
    {
        // A fixed date keeps the outcome independent of the day the test runs. The options came by
        // value, so the caller's copy is unchanged.
        options.date = u"2026-12-25";
        return CApplyJob(CString::FromFileName(TransferPath()), tree.Text("TG"), options).Run();
    }

    // The archive's tar stream changed by `edit` (given its path), then cut
    // and listed again as the copy would have: the parts' lines agree.
    void RewriteArchive(const std::string& edit)
    {
        const std::string joined = tree.Path("joined");
        const std::string zstd = Compressed() ? " | zstd -dc" : "";
        // The path of the joined stream is added as the last argument of `edit`, so an edit may be
        // a command or a shell function definition followed by its call. The edit runs only if the
        // joining pipeline succeeded.
        ASSERT_EQ(std::system((JoinedParts() + zstd + " > " + Quoted(joined) + " && " + edit + " " + Quoted(joined))
                                  .c_str()),
                  0);
        // The old parts go before new ones are written: if the new archive needed fewer, a stale
        // part would be picked up by the folder listing below.
        for (const ArchivePart& part : manifest.archive)
            std::filesystem::remove(TransferPath() + "/" + part.name.ToFileName());
        const std::string whole = TransferPath() + "/" + ArchiveName();
        const std::string pack = Compressed() ? "zstd -q -3 -c " + Quoted(joined) : "cat " + Quoted(joined);
        // The numeric suffixes of three digits, starting at 000, give the same names as the copy's
        // own parts.
        const std::string cut = Where() == Place::Fat32
                                    ? " | split -b " + std::to_string(kPartLimit) + " -d -a 3 - " + Quoted(whole + ".")
                                    : " > " + Quoted(whole);
        ASSERT_EQ(std::system((pack + cut).c_str()), 0);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(TransferPath())) {
            // The prefix matches both the whole archive and its numbered parts, but not the
            // scripts or the manifest.
            if (entry.path().filename().string().starts_with(ArchiveName()))
                names.push_back(entry.path().filename().string());
        }
        // A directory is listed in no fixed order; sorting puts .000 before .001, as JoinedParts
        // needs.
        std::sort(names.begin(), names.end());
        manifest.archive.clear();
        for (const std::string& name : names) {
            ArchivePart part;
            part.name = CString::FromFileName(name);
            std::ifstream in(TransferPath() + "/" + name, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Size and digest are taken from the new bytes, so a check of the parts alone finds
            // nothing wrong.
            part.size = bytes.size();
            CMd5 md5;
            md5.Update(bytes.data(), bytes.size());
            md5.Final(part.digest);
            manifest.archive.push_back(part);
        }
        // Only the part lines changed. The entries still hold what the copy recorded for the
        // members, which is how an edited member can be told.
        ASSERT_TRUE(WriteManifestFile(CString::FromFileName(TransferPath() + "/RemoveFiles.tarvik-manifest"), manifest));
    }

    std::unique_ptr<MountedMedium> medium;
    Manifest manifest;
};

std::string ParamName(const ::testing::TestParamInfo<std::tuple<Place, bool>>& info)
{
    // In the order of Place; a FAT32 run with compression is named fat32_zstd.
    const char* places[] = {"local", "exfat", "fat32"};
    return std::string(places[static_cast<int>(std::get<0>(info.param))]) +
           (std::get<1>(info.param) ? "_zstd" : "_tar");
}

}  // namespace

TEST_P(OneFileTransferTest, TarThenTheScriptMakeTheTargetTheSource)
{
    if (medium)
        MEDIUM_OR_SKIP(*medium);
    // A fatal assertion in a helper returns from the helper alone; without this wrapper the test
    // would go on with a half-made transfer.
    ASSERT_NO_FATAL_FAILURE(CopyOneFile());
    EXPECT_EQ(worker.state.m_nCopied, worker.state.m_CopyList.GetSize());
    // Only the archive, the manifest and the scripts stand in the transfer.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(TransferPath()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected{"RemoveFiles.bat", "RemoveFiles.sh", "RemoveFiles.tarvik-manifest"};
    for (const ArchivePart& part : manifest.archive)
        expected.push_back(part.name.ToFileName());
    // Both lists are sorted, so the comparison does not depend on the order of the directory or of
    // the manifest.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);

    const std::string zstd = Compressed() ? " --zstd" : "";
    const std::string target = tree.Path("TG");
    // The steps are chained with &&, so the script runs only after a successful unpacking; -p
    // restores the recorded modes without applying the umask.
    ASSERT_EQ(std::system((JoinedParts() + " | tar" + zstd + " -xpf - -C " + Quoted(target) + " && cp " +
                           Quoted(TransferPath() + "/RemoveFiles.sh") + " " + Quoted(target) + " && sh " +
                           Quoted(target + "/RemoveFiles.sh") + " >/dev/null")
                              .c_str()),
              0);
    EXPECT_EQ(TreeState(target, tree.Path("target.txt")), TreeState(tree.Path("src"), tree.Path("source.txt")));
}

TEST_P(OneFileTransferTest, TheManifestKnowsEachPartAndBsdtarReadsWhatGnuTarReads)
{
    if (medium)
        MEDIUM_OR_SKIP(*medium);
    ASSERT_NO_FATAL_FAILURE(CopyOneFile());
    ASSERT_FALSE(manifest.archive.empty());
    // Split only where the medium takes no file of the archive's size.
    if (Where() == Place::Fat32) {
        // Fatal, because part 1 is read just below.
        ASSERT_GT(manifest.archive.size(), 1u);
        EXPECT_EQ(manifest.archive[0].name.ToFileName(), ArchiveName() + ".000");
        EXPECT_EQ(manifest.archive[1].name.ToFileName(), ArchiveName() + ".001");
    } else {
        ASSERT_EQ(manifest.archive.size(), 1u);
        EXPECT_EQ(manifest.archive[0].name.ToFileName(), ArchiveName());
    }
    for (const ArchivePart& part : manifest.archive) {
        const std::string path = TransferPath() + "/" + part.name.ToFileName();
        SCOPED_TRACE(path);
        // Off FAT32 the bound is the largest 64-bit value, which any size meets.
        EXPECT_LE(part.size, Where() == Place::Fat32 ? kPartLimit : UINT64_MAX);
        EXPECT_EQ(std::filesystem::file_size(path), part.size);
        std::string hex;
        for (const unsigned char byte : part.digest) {
            // Two hex digits and the closing zero. The byte is unsigned, so 0xff prints as ff
            // rather than as a sign-extended number, and 0x0a keeps its leading zero.
            char two[3];
            std::snprintf(two, sizeof two, "%02x", byte);
            hex += two;
        }
        // md5sum prints the digest, then blanks and a dash; cut keeps the 32 digits and ends the
        // line, hence the added newline.
        EXPECT_EQ(Output("md5sum < " + Quoted(path) + " | cut -c1-32", tree.Path("md5.txt")), hex + "\n");
    }
    // Each member is a transfer path of the manifest, and both readers list the same ones.
    const std::string gnu = Output(JoinedParts() + " | tar" + std::string(Compressed() ? " --zstd" : "") +
                                       " -tf - | sed 's,/$,,' | LC_ALL=C sort -u",
                                   tree.Path("gnu.txt"));
    // bsdtar recognises the compression by itself and needs no option for it. The sed drops the
    // slash that ends a folder's name, so folders compare as plain paths.
    const std::string bsd = Output(JoinedParts() + " | bsdtar -tf - | sed 's,/$,,' | LC_ALL=C sort -u",
                                   tree.Path("bsd.txt"));
    EXPECT_EQ(gnu, bsd);
    // By default GNU tar escapes unusual bytes in its listing; literal style prints them raw, as
    // the manifest's paths are written out here.
    const std::string literal = Output(JoinedParts() + " | tar" + std::string(Compressed() ? " --zstd" : "") +
                                           " --quoting-style=literal -tf - | sed 's,/$,,' | LC_ALL=C sort -u",
                                       tree.Path("literal.txt"));
    std::string listed;
    std::vector<std::string> paths;
    for (const ManifestEntry& entry : manifest.entries) {
        // Entries with an empty transfer path have no member in the archive and are left out.
        if (!entry.transferPath.IsEmpty())
            paths.push_back(entry.transferPath.ToFileName());
    }
    std::sort(paths.begin(), paths.end());  // as LC_ALL=C sort: by bytes
    for (const std::string& path : paths)
        listed += path + "\n";
    // The tar side went through sort -u while this list keeps duplicates, so a path listed twice
    // in the manifest would fail here.
    EXPECT_EQ(literal, listed);
}

TEST_P(OneFileTransferTest, ApplyStreamsTheArchiveOntoTheTargetAndARerunPlacesNothing)
{
    if (medium)
        MEDIUM_OR_SKIP(*medium);
    ASSERT_NO_FATAL_FAILURE(CopyOneFile());
    // The state before any apply; the dry run must leave exactly this behind although it lists
    // what it would place.
    const std::string empty = TreeState(tree.Path("TG"), tree.Path("before.txt"));
    ApplyOptions dry = ApplyOptions();
    dry.dryRun = true;
    const ApplyOutcome plan = Apply(dry);
    EXPECT_EQ(plan.end, ApplyOutcome::End::Done);
    EXPECT_NE(std::find(plan.plan.begin(), plan.plan.end(), CString(u"place big.bin")), plan.plan.end());
    EXPECT_EQ(TreeState(tree.Path("TG"), tree.Path("after.txt")), empty);

    const ApplyOutcome first = Apply(ApplyOptions());
    EXPECT_TRUE(first.Clean()) << ::testing::PrintToString(first.errors) << ::testing::PrintToString(first.kept);
    EXPECT_GT(first.placed, 0);
    EXPECT_EQ(TreeState(tree.Path("TG"), tree.Path("target.txt")), TreeState(tree.Path("src"), tree.Path("source.txt")));

    const ApplyOutcome again = Apply(ApplyOptions());
    EXPECT_TRUE(again.Clean()) << ::testing::PrintToString(again.errors);
    EXPECT_EQ(again.placed, 0);
    // Everything the first run placed has to be recognised as already there, not merely skipped
    // without a count.
    EXPECT_EQ(again.inPlace, first.placed);
}

// The temporary name beside an incoming file: what a stopped apply left
// there (the file's first bytes) is cleared and the file staged on a second
// read; what does not start as the file stays, and the file waits.
TEST_P(OneFileTransferTest, ALeftoverOfAStoppedApplyIsClearedAndAUsersFileThereIsKept)
{
    if (medium)
        MEDIUM_OR_SKIP(*medium);
    ASSERT_NO_FATAL_FAILURE(CopyOneFile());
    // "pla" is the beginning of "plain", the content of plain.txt, so it passes for an unfinished
    // write of that file.
    tree.File("TG/.~tarvik-part.plain.txt", "pla");
    tree.File("TG/.~tarvik-part.v2.0", "mine");
    const ApplyOutcome outcome = Apply(ApplyOptions());
    // A file that has to wait is reported in `kept`; the run still ends as Done and without
    // errors.
    EXPECT_EQ(outcome.end, ApplyOutcome::End::Done);
    EXPECT_TRUE(outcome.errors.empty()) << ::testing::PrintToString(outcome.errors);
    ASSERT_EQ(outcome.kept.size(), 1u) << ::testing::PrintToString(outcome.kept);
    EXPECT_NE(outcome.kept[0].ToFileName().find(".~tarvik-part.v2.0 - left as it is"), std::string::npos);
    EXPECT_EQ(tree.Read("TG/plain.txt"), "plain");
    EXPECT_FALSE(tree.Exists("TG/.~tarvik-part.plain.txt"));
    EXPECT_EQ(tree.Read("TG/.~tarvik-part.v2.0"), "mine");
    EXPECT_FALSE(tree.Exists("TG/v2.0"));
}

// Damage the parts' own MD5 lines would tell, and damage inside a member
// whose parts were written again and listed anew: only the member's digest
// can tell that one. Each is refused before the target changes.
TEST_P(OneFileTransferTest, ADamagedArchiveIsRefusedAndTheTargetStaysAsItWas)
{
    if (medium)
        MEDIUM_OR_SKIP(*medium);
    enum class Damage { ByteFlipped, PartMissing, MemberChanged, MemberOutsideTheRoot };
    for (const Damage damage :
         {Damage::ByteFlipped, Damage::PartMissing, Damage::MemberChanged, Damage::MemberOutsideTheRoot}) {
        SCOPED_TRACE(static_cast<int>(damage));
        // Each round starts afresh, because the one before left a damaged transfer. Removing a
        // path that does not exist is no error, so the first round passes here too.
        std::filesystem::remove_all(tree.Path("src"));
        std::filesystem::remove_all(tree.Path("TG"));
        std::filesystem::remove_all(TransferPath());
        ASSERT_NO_FATAL_FAILURE(CopyOneFile());
        tree.File("TG/kept.txt", "kept");
        const std::string before = TreeState(tree.Path("TG"), tree.Path("before.txt"));
        // Taken after the copy, which fills the manifest; in a split archive this is the last
        // part, otherwise the only one.
        const std::string last = TransferPath() + "/" + manifest.archive.back().name.ToFileName();
        switch (damage) {
        case Damage::ByteFlipped: ASSERT_NO_FATAL_FAILURE(FlipByte(last, 600)); break;
        case Damage::PartMissing: std::filesystem::remove(last); break;
        case Damage::MemberChanged:
            // One letter changes case and the length stays, so the tar headers still fit and only
            // the content differs. With -0777 perl takes the file as a single string.
            ASSERT_NO_FATAL_FAILURE(RewriteArchive("perl -0777 -pi -e 's/a file beside a folder/A file beside a folder/'"));
            break;
        // The function packs a stray file under the name ../plain.txt, with -P so that the dots
        // are kept, and appends the members of the old archive through "@$1". RewriteArchive
        // supplies the path that becomes $1.
        case Damage::MemberOutsideTheRoot:
            // A member ../plain.txt first: beside TG, were it ever written.
            ASSERT_NO_FATAL_FAILURE(RewriteArchive(
                "f() { mkdir \"$1.d\" && printf stray > \"$1.d/plain.txt\" && bsdtar -cf \"$1.new\" --format pax -P "
                "-C \"$1.d\" -s ',^plain.txt$,../plain.txt,' plain.txt \"@$1\" && mv \"$1.new\" \"$1\"; }; f"));
            break;
        }
        // Relies on the order of Damage: from MemberChanged on, the part lines agree with the
        // files. With `verify` set, a dry run has to refuse these as well.
        if (damage >= Damage::MemberChanged) {
            ApplyOptions verify;
            verify.dryRun = true;
            verify.verify = true;
            EXPECT_EQ(Apply(verify).end, ApplyOutcome::End::TransferRefused);
        }
        const ApplyOutcome outcome = Apply(ApplyOptions());
        EXPECT_EQ(outcome.end, ApplyOutcome::End::TransferRefused);
        ASSERT_FALSE(outcome.errors.empty());
        // Indexed by Damage. The first two entries stay blank because there the message must name
        // the damaged or absent part instead.
        const char* const told[] = {"", "", "sub/case - damaged", "holds ../plain.txt, which the manifest does not list"};
        const std::string expected = damage < Damage::MemberChanged ? manifest.archive.back().name.ToFileName()
                                                                    : told[static_cast<int>(damage)];
        EXPECT_NE(outcome.errors[0].ToFileName().find(expected), std::string::npos) << outcome.errors[0].ToFileName();
        EXPECT_EQ(TreeState(tree.Path("TG"), tree.Path("after.txt")), before);
        // The parent folder of TG lies outside the state compared above, so a member written there
        // needs its own check.
        EXPECT_FALSE(std::filesystem::exists(tree.Path("plain.txt")));
    }
}

// Three places times two packings: each test runs six times.
INSTANTIATE_TEST_SUITE_P(Places, OneFileTransferTest,
                         ::testing::Combine(::testing::Values(Place::LocalFolder, Place::Exfat, Place::Fat32),
                                            ::testing::Bool()),
                         ParamName);
