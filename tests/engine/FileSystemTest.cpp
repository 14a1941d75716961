/*
 * Covers creating folders with their parents, renaming without replacement and formatting system
 * errors. Folder creation returns a result code, whereas a failed rename returns false; in both
 * cases the tests read the system's own error through GetLastError.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "engine/platform/FaultSeam.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/SystemError.h"
#include "tests/support/TempTree.h"

TEST(FileSystemTest, FolderCreationGivesTheResultCodes)
{
    TempTree tree;
    tree.File("file", "x");
    EXPECT_EQ(CreateDirectoryWithParents(tree.Text("a/b/c")), ERROR_SUCCESS);
    EXPECT_TRUE(IsFolder(tree.Text("a/b/c")));
    EXPECT_EQ(CreateDirectoryWithParents(tree.Text("a/b")), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(CreateDirectoryWithParents(tree.Text("file/sub")), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(CreateDirectoryWithParents(CString(u"relative/path")), ERROR_BAD_PATHNAME);
    // 300 letters exceed the 255 bytes Linux file systems commonly allow for a name, and 5000
    // exceed the system's path limit of 4096; both give the same code.
    EXPECT_EQ(CreateDirectoryWithParents(tree.Text(std::string(300, 'n'))), ERROR_FILENAME_EXCED_RANGE);
    EXPECT_EQ(CreateDirectoryWithParents(tree.Text(std::string(5000, 'n'))), ERROR_FILENAME_EXCED_RANGE);
    const faults::ScopedFault fault(faults::Op::CreateFolder, tree.Text("denied"), EACCES);
    const int code = CreateDirectoryWithParents(tree.Text("denied"));
    EXPECT_NE(code, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), EACCES);
    EXPECT_FALSE(PathFileExists(tree.Text("denied")));
}

TEST(FileSystemTest, RenameNeverReplaces)
{
    TempTree tree;
    tree.File("a", "A");
    tree.File("b", "B");
    EXPECT_FALSE(RenameNoReplace(tree.Text("a"), tree.Text("b")));
    EXPECT_EQ(GetLastError(), EEXIST);
    // A refused rename must leave the target's content alone.
    EXPECT_EQ(tree.Read("b"), "B");
    EXPECT_TRUE(RenameNoReplace(tree.Text("a"), tree.Text("c")));
    EXPECT_EQ(tree.Read("c"), "A");
    EXPECT_FALSE(PathFileExists(tree.Text("a")));
}

TEST(FileSystemTest, SystemErrorsAreFormattedWithTheirNumber)
{
    EXPECT_EQ(FormatSystemError(ENOENT), CString(u"Ошибка 2: No such file or directory"));
    SetLastError(ENOSPC);
    EXPECT_EQ(FormatSystemError(), CString(u"Ошибка 28: No space left on device"));
    // Even an unknown number gives a text, held to 255 units.
    EXPECT_LE(FormatSystemError(123456).GetLength(), 255);
}
