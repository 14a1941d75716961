// The manifest that the copy job leaves in its destination: what arrived,
// with the source's values of it, and whether all of it arrived.

#include <gtest/gtest.h>

#include <cerrno>

#include "engine/platform/FaultSeam.h"
#include "tests/support/JobFixture.h"
#include "tests/transfer/CopyFixture.h"
#include "transfer/Manifest.h"

namespace {

// Runs the copy job over small source trees and checks the manifest it leaves in "out". A test
// lists source files, may change their times and modes or inject a fault, runs CopyTo, then parses
// the result through Read and compares entries by position. Read comes after CopyTo, because the
// copy writes the file it parses.
class ManifestOfCopyTest : public CopyFixture {
protected:
    Manifest Read() const
    {
        Manifest manifest;
        CString problem;
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value. After a failure the caller goes on with whatever the reader left in manifest.
        EXPECT_TRUE(ReadManifestFile(tree.Text("out/RemoveFiles.tarvik-manifest"), manifest, problem))
            << problem.ToFileName();
        return manifest;
    }
};

}  // namespace

TEST_F(ManifestOfCopyTest, ListsWhatArrivedWithTheSourcesValues)
{
    ScanAndList({{"a.txt", "alpha"}, {"sub/b.txt", "bravo!"}});
    // Set after ScanAndList and before CopyTo, so the manifest has to carry what the source holds
    // when the copy runs.
    SetModifiedExactly(tree, "src/sub/b.txt", 1234567890, 123456789);
    SetPermissions(tree, "src/sub/b.txt", 0750);
    SetPermissions(tree, "src/sub", 0710);
    CopyTo();
    ASSERT_TRUE(Errors().empty());
    // What the medium holds never describes an entry.
    SetPermissions(tree, "out/sub/b.txt", 0600);
    SetModifiedExactly(tree, "out/sub/b.txt", 5, 0);

    const Manifest manifest = Read();
    EXPECT_TRUE(manifest.complete);
    // Two files give three entries in path order: a.txt, sub, sub/b.txt. The indexes below rely on
    // this count.
    ASSERT_EQ(manifest.entries.size(), 3u);
    // The folder on the way, with the source folder's mode.
    const ManifestEntry& sub = manifest.entries[1];
    EXPECT_EQ(sub.path.ToFileName(), "sub");
    EXPECT_EQ(sub.kind, ManifestKind::Folder);
    EXPECT_EQ(sub.permissions, 0710u);
    const ManifestEntry& b = manifest.entries[2];
    EXPECT_EQ(b.path.ToFileName(), "sub/b.txt");
    EXPECT_EQ(b.transferPath.ToFileName(), "sub/b.txt");
    EXPECT_EQ(b.size, 6u);
    EXPECT_EQ(b.modifiedSeconds, 1234567890);
    EXPECT_EQ(b.modifiedNanoseconds, 123456789);
    EXPECT_EQ(b.permissions, 0750u);
    ASSERT_TRUE(b.hasDigest);
    EXPECT_EQ(std::string(b.digest, b.digest + 16), Md5Of("bravo!"));
    EXPECT_TRUE(manifest.records.empty()) << "no snapshot entry is replaced or removed";
}

TEST_F(ManifestOfCopyTest, AFileThatDidNotArriveIsLeftOutAndTheTransferMarkedIncomplete)
{
    ScanAndList({{"a.txt", "alpha"}, {"locked.txt", "locked"}});
    {
        // Only the open of this one source file fails, and only inside this block, so the manifest
        // is read with the fault gone.
        faults::ScopedFault locked(faults::Op::Open, tree.Text("src/locked.txt"), EACCES);
        CopyTo();
    }
    ASSERT_EQ(Errors().size(), 1u);
    const Manifest manifest = Read();
    EXPECT_FALSE(manifest.complete);
    ASSERT_EQ(manifest.entries.size(), 1u);
    EXPECT_EQ(manifest.entries[0].path.ToFileName(), "a.txt");
}
