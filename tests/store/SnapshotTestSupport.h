#pragma once
// Helpers shared by the snapshot file tests: running the load and save jobs
// on files of a temporary tree, and comparing records field by field.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/DigestText.h"
#include "tests/support/JobFixture.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/TempTree.h"
#include "worker/Worker.h"

// Writes `bytes` as a file of the tree and loads it into `worker` (a
// CWorker or a JobFixture).
template <class Worker>
std::vector<WorkerReport> LoadBytes(Worker& worker, const TempTree& tree, const std::string& bytes,
                                           const char* name = "test.fsi")
{
    tree.File(name, bytes);
    return RunJob(worker, OP_LOAD_SNAPSHOT, tree.Text(name));
}

inline std::string Utf8(const CString& text) { return text.ToFileName(); }

inline void ExpectSameRecord(const CAttributes& actual, const CAttributes& expected, int index)
{
    SCOPED_TRACE("entry " + std::to_string(index) + " " + Utf8(expected.GetPath()));
    EXPECT_EQ(actual.m_dwAttributes, expected.m_dwAttributes);
    EXPECT_EQ(actual.m_tCreated, expected.m_tCreated);
    EXPECT_EQ(actual.m_tModified, expected.m_tModified);
    EXPECT_EQ(actual.m_nSize, expected.m_nSize);
    EXPECT_EQ(actual.m_nParent, expected.m_nParent);
    EXPECT_EQ(actual.m_nFirstChild, expected.m_nFirstChild);
    EXPECT_EQ(DigestText(actual.m_Digest), DigestText(expected.m_Digest));
    EXPECT_EQ(actual.m_nNameLen, expected.m_nNameLen);
    EXPECT_EQ(actual.m_nPathLen, expected.m_nPathLen);
    EXPECT_EQ(Utf8(actual.GetName()), Utf8(expected.GetName()));
    EXPECT_EQ(Utf8(actual.GetPath()), Utf8(expected.GetPath()));
    EXPECT_EQ(actual.m_pszName == nullptr, expected.m_pszName == nullptr);
    EXPECT_EQ(actual.m_pszPath == nullptr, expected.m_pszPath == nullptr);
    EXPECT_EQ(actual.m_bVanished, 0);
    EXPECT_EQ(actual.m_bChanged, 0);
}

// Digest bytes 4..15 are not stored: what a record looks like after a save and a load.
inline CAttributes AsStored(const CAttributes& item)
{
    CAttributes stored(item);
    std::memset(stored.m_Digest + 4, 0, DIGEST_SIZE - 4);
    stored.m_bVanished = 0;
    stored.m_bChanged = 0;
    return stored;
}
