#pragma once
// A worker whose source table is a scanned temporary tree, for the tests of
// the copy job and the deletion script.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Worker.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/TempTree.h"

class CopyFixture : public ::testing::Test {
protected:
    ~CopyFixture() override;

    // Scans tree/`folder` as the source and lists every file of it for copying.
    void ScanSource(std::string_view folder = "src");
    // Makes the files below tree/src, scans it and lists them in this order.
    void ScanAndList(const std::vector<std::pair<std::string, std::string>>& namesAndContents);
    // Lists the source entry with this path (relative to the tree) for copying.
    void ListForCopy(std::string_view relative);
    int IndexOf(std::string_view relative) const;
    std::vector<WorkerReport> CopyTo(std::string_view relative = "out");
    std::vector<WorkerReport> CopyTo(const CString& destination) { return RunJob(worker, OP_COPY, destination); }
    std::vector<std::string> Errors() const;

    TempTree tree;
    CWorker worker;
};

// The error line text as UTF-8 (bytes that were not UTF-8 restored).
std::string Utf8(const CString& text);
std::string Md5Of(std::string_view content);
std::string DigestOf(const CAttributes& item);

// Clocks for pacing: every report due, or none.
uint32_t RacingTicks();
uint32_t FrozenTicks();
