/*
 * Lays out a source folder of awkward entries and turns a folder into sorted text, so that two
 * trees compare as strings. A file's content is written before its mode and time are set, because
 * a later write would move the time. The listing runs through the shell, which is why both paths
 * pass through the quoting first.
 */
#include "tests/transfer/TransferTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/JobFixture.h"
#include "tests/transfer/CopyFixture.h"

std::string Quoted(const std::string& text)
{
    // A quote inside the text closes the string, adds an escaped quote and opens it again: a'b
    // becomes 'a'\''b'.
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

void MakeTreeOfEveryCase(const TempTree& tree)
{
    tree.File("src/plain.txt", "plain");
    SetPermissions(tree, "src/plain.txt", 0640);
    SetModifiedExactly(tree, "src/plain.txt", 1700000000, 123456789);
    tree.File("src/run.sh", "#!/bin/sh\necho hi\n");
    SetPermissions(tree, "src/run.sh", 0755);
    SetModifiedExactly(tree, "src/run.sh", 1600000001, 1);
    tree.File("src/v2.0", "two");
    tree.Link("src/latest", "v2.0");
    SetModifiedExactly(tree, "src/latest", 1500000000, 987654321);
    tree.Link("src/dangling", "../nowhere/a:b");
    tree.Folder("src/empty");
    SetPermissions(tree, "src/empty", 0750);
    tree.Folder("src/deep/er");
    for (const char* name : {"a:b", "q?", "star*", "lt<", "gt>", "pipe|", "quote\"", "back\\slash", "dot.", "blank "})
        tree.File(std::string("src/names/") + name, name);
    tree.File("src/sub/Report.TXT", "upper");
    tree.File("src/sub/report.txt", "lower case");
    tree.Folder("src/sub/CASE");
    tree.File("src/sub/case", "a file beside a folder of its name");
}

std::string TreeState(const std::string& folder, const std::string& scratch)
{
    const std::string out = Quoted(scratch);
    // Listing from inside the folder gives paths that start with ./, so trees in different places
    // give equal text. The output is opened after the cd: `scratch` must be absolute, and outside
    // `folder` or it would list itself.
    const std::string command = "cd " + Quoted(folder) +
                                " && { find . -type d -printf '%p d %m\\n'; find . -type f -printf '%p f %s %m %T@\\n';"
                                " find . -type l -printf '%p l %T@ %l\\n'; find . -type f -exec md5sum {} +; }"
                                " | LC_ALL=C sort > " + out;
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(scratch);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
