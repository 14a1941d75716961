// libFuzzer target for the snapshot reader: every input is written to a
// file and loaded by the load job's own code (CSnapshotLoad). The
// load must keep its guarantees (store/SnapshotFormat.h), and what it loaded
// must save and load back unchanged.

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "store/SnapshotFile.h"
#include "tests/support/JobFixture.h"
#include "tests/support/TempTree.h"

namespace {

// Aborts instead of using assert, so that the check also holds in builds with NDEBUG and libFuzzer
// sees a crash and keeps the input.
void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "snapshot fuzzer: %s\n", what);
        std::abort();
    }
}

void RequireSoundTexts(const CAttributes& item)
{
    // A null text is allowed and skipped. One that is present must have at least one character and
    // a NUL right after its length.
    for (const auto& [text, length] : {std::pair{item.m_pszName, item.m_nNameLen}, std::pair{item.m_pszPath, item.m_nPathLen}}) {
        if (text)
            Require(length > 0 && text[length] == u'\0', "a text is not NUL-terminated at its length");
    }
}

void RequireGuarantees(const JobFixture& worker)
{
    const FolderSummary& summary = worker.state.m_Snapshot;
    Require(summary.m_nFolders >= 0 && summary.m_nFiles >= 0, "a negative count");
    // Each record loaded must be counted once, as a folder or a file, even if the input states
    // other numbers.
    Require(summary.m_nFolders + summary.m_nFiles == worker.state.m_SnapshotItems.GetSize(), "the count rule is broken");
    for (const CAttributes& item : worker.state.m_SnapshotItems) {
        RequireSoundTexts(item);
        for (int b = 4; b < DIGEST_SIZE; ++b)
            Require(item.m_Digest[b] == 0, "digest bytes 4..15 are not zero");
    }
}

// Texts are compared by content, not by pointer, and the parent and child indexes must match too.
bool SameRecord(const CAttributes& a, const CAttributes& b)
{
    return a.m_dwAttributes == b.m_dwAttributes && a.m_tCreated == b.m_tCreated && a.m_tModified == b.m_tModified &&
           a.m_nSize == b.m_nSize && a.m_nParent == b.m_nParent && a.m_nFirstChild == b.m_nFirstChild &&
           std::memcmp(a.m_Digest, b.m_Digest, DIGEST_SIZE) == 0 && a.m_nNameLen == b.m_nNameLen &&
           a.m_nPathLen == b.m_nPathLen && a.NameView() == b.NameView() && a.PathView() == b.PathView();
}

// Created at the first call and kept for the life of the process, so each input overwrites the
// same files instead of making a new folder.
const TempTree& Folder()
{
    static const TempTree tree;
    return tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TempTree& tree = Folder();
    // The size is passed on because an input may contain NUL bytes or be empty.
    tree.File("input.fsi", std::string_view(reinterpret_cast<const char*>(data), size));

    JobFixture loaded;
    loaded.path = tree.Text("input.fsi");
    CSnapshotLoad(loaded.Context()).Run();
    // Holds for malformed inputs as well: damage has its own flag, and an error here would mean
    // the file itself could not be opened or read.
    Require(loaded.state.m_SnapshotFile.m_bOpened && loaded.state.m_SnapshotFile.m_nError == 0, "the input could not be read");
    RequireGuarantees(loaded);

    loaded.options.m_bChecksums = false;
    // The path has to change before Context() is called for the save, so that the table goes to a
    // second file and the input stays as it was.
    loaded.path = tree.Text("again.fsi");
    CSnapshotSave(loaded.Context(), true).Run();
    JobFixture again;
    again.path = loaded.path;
    CSnapshotLoad(again.Context()).Run();
    // The first load may well report damage, but what it kept must form a sound table, so the
    // second load must not.
    Require(!again.state.m_SnapshotFile.m_bDamaged, "a saved table loads as damaged");
    Require(again.state.m_Snapshot.m_strPath == loaded.state.m_Snapshot.m_strPath, "the root changed in a round trip");
    Require(again.state.m_Snapshot.m_nFolders == loaded.state.m_Snapshot.m_nFolders &&
                again.state.m_Snapshot.m_nFiles == loaded.state.m_Snapshot.m_nFiles,
            "the counts changed in a round trip");
    // Compared index by index, so a change in the order of the records fails too.
    for (int i = 0; i < loaded.state.m_SnapshotItems.GetSize(); ++i)
        Require(SameRecord(loaded.state.m_SnapshotItems[i], again.state.m_SnapshotItems[i]), "a record changed in a round trip");
    return 0;
}
