/*
 * Lists real folders and checks what each entry reports: attribute bits, size, time, identity and,
 * if it could not be described, an error. A folder can be opened by path or, through a descriptor,
 * as a child of an open parent; the second way compares the folder found with the identity from
 * the earlier listing. That keeps a walk from entering a link or a folder that took over the name.
 * Failed opens leave their reason in GetLastError.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <map>

#include "engine/platform/DirectoryListing.h"
#include "engine/platform/FaultSeam.h"
#include "engine/platform/SystemError.h"
#include "tests/support/TempTree.h"

namespace {

// Keyed by the name's bytes, so the checks do not depend on the order in which the system lists
// entries.
std::map<std::string, CFindData> List(const CString& folder)
{
    CDirectoryListing listing;
    EXPECT_TRUE(listing.Open(folder));
    std::map<std::string, CFindData> entries;
    CFindData entry;
    while (listing.Next(entry))
        entries[entry.name.ToFileName()] = entry;
    return entries;
}

}  // namespace

TEST(DirectoryListingTest, AttributeBitsFollowTheKindOfEntry)
{
    TempTree tree;
    tree.Folder("folder");
    tree.File("plain", "12345");
    tree.File("readonly", "x");
    ::chmod(tree.Path("readonly").c_str(), 0444);
    tree.File(".hidden", "xy");
    tree.Link("to-file", tree.Path("plain"));
    tree.Link("to-folder", tree.Path("folder"));
    tree.Link(".dangling", tree.Path("nothing"));
    tree.Fifo("pipe");
    tree.SetModified("plain", 1600000000);

    const auto entries = List(tree.RootText());
    // The bits combine: the link whose name starts with a dot has 0x400 and 0x02, together 0x402.
    // Links to a file and to a folder look the same, because the target is not consulted.
    const std::map<std::string, uint32_t> expected = {
        {"folder", 0x10}, {"plain", 0x00},     {"readonly", 0x01},   {".hidden", 0x02},
        {"to-file", 0x400}, {"to-folder", 0x400}, {".dangling", 0x402}, {"pipe", 0x04},
    };
    ASSERT_EQ(entries.size(), expected.size());  // no "." or ".."
    for (const auto& [name, attributes] : expected)
        EXPECT_EQ(entries.at(name).attrib, attributes) << name;
    EXPECT_EQ(entries.at("plain").size, 5u);
    // A link is described by itself: its size is the length of its target text.
    EXPECT_EQ(entries.at("to-file").size, tree.Path("plain").size());
    EXPECT_EQ(entries.at("to-folder").size, tree.Path("folder").size());
    EXPECT_EQ(entries.at(".dangling").size, tree.Path("nothing").size());
    EXPECT_EQ(entries.at("folder").size, 0u);
    EXPECT_EQ(entries.at("plain").time_write, 1600000000);
}

TEST(DirectoryListingTest, NamesThatAreNotUtf8ArriveLosslessly)
{
    TempTree tree;
    tree.File("bad\xff name", "x");
    const auto entries = List(tree.RootText());
    ASSERT_EQ(entries.count("bad\xff name"), 1u);
}

TEST(DirectoryListingTest, AFolderThatCannotBeListedFailsToOpen)
{
    TempTree tree;
    tree.Folder("locked");
    CDirectoryListing listing;
    {
        const faults::ScopedFault fault(faults::Op::List, tree.Text("locked"), EACCES);
        EXPECT_FALSE(listing.Open(tree.Text("locked")));
        EXPECT_EQ(GetLastError(), EACCES);
    }
    EXPECT_FALSE(listing.Open(tree.Text("missing")));
    // Cut at the NUL, this path would name the root itself and open; the length 3 keeps the NUL in
    // the view.
    EXPECT_FALSE(listing.Open(tree.RootText() + std::u16string_view(u"/\0x", 3)));
    EXPECT_TRUE(listing.Open(CString()));  // the empty path lists "/"
    // The fault is gone by now, so the link leads to a folder that can be listed. Opening by path
    // follows links, unlike OpenChild below.
    tree.Link("alias", "locked");
    EXPECT_TRUE(listing.Open(tree.Text("alias")));
}

TEST(DirectoryListingTest, AFolderIsOpenedBelowItsParentOnlyWhenItIsTheOneListed)
{
    TempTree tree;
    tree.File("folder/inside", "x");
    tree.Folder("other");
    tree.File("file", "x");
    tree.Link("alias", "folder");
    CFolderDescriptor root;
    ASSERT_TRUE(root.OpenRoot(tree.RootText()));
    const auto entries = List(tree.RootText());
    const FileIdentity folder = entries.at("folder").identity;
    // One attempt to open a child: the name asked for, the identity an earlier listing gave, and
    // the error expected.
    struct Case {
        const char* name;
        FileIdentity listed;
        int error;  // 0: opened
    };
    // file carries its own correct identity and still fails, so the kind of entry is checked too.
    // folder/inside is refused for its slash: a child is a single name.
    const Case cases[] = {
        {"folder", folder, 0},
        {"alias", folder, ENOTDIR},  // a link is never walked through, whatever it points to
        {"file", entries.at("file").identity, ENOTDIR},
        {"other", folder, ESTALE},   // another folder under a listed name
        {"missing", folder, ENOENT},
        {"folder/inside", folder, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFolderDescriptor child;
        EXPECT_EQ(child.OpenChild(root, CString::FromFileName(c.name), c.listed), c.error == 0);
        if (c.error != 0) {
            EXPECT_EQ(GetLastError(), c.error);
            continue;
        }
        // The descriptor must give the same identity as the listing, or every comparison of the
        // two would fail.
        EXPECT_EQ(child.GetIdentity(), folder);
        CDirectoryListing listing;
        ASSERT_TRUE(listing.Open(child, tree.Text(c.name)));
        CFindData entry;
        ASSERT_TRUE(listing.Next(entry));
        EXPECT_EQ(entry.name.ToFileName(), "inside");
        EXPECT_FALSE(listing.Next(entry));
    }
}

TEST(DirectoryListingTest, AnEntryThatCannotBeDescribedComesWithItsError)
{
    TempTree tree;
    tree.File("plain", "x");
    tree.File("odd", "x");
    // The entry is delivered with its error instead of being dropped, so a caller can tell it from
    // a deleted one; its neighbour is unaffected.
    const faults::ScopedFault fault(faults::Op::Describe, tree.Text("odd"), EIO);
    const auto entries = List(tree.RootText());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at("odd").error, EIO);
    EXPECT_EQ(entries.at("plain").error, 0);
    EXPECT_EQ(entries.at("plain").size, 1u);
}
