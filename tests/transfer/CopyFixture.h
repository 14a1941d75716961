#pragma once
// A worker whose source table is a scanned temporary tree, for the tests of
// the copy job and the deletion script.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/JobFixture.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/SmallDisk.h"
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
    JobFixture worker;
};

// What a test checks of an entry that arrived, read without following a link.
struct EntryFacts {
    bool exists = false;
    bool link = false;
    bool folder = false;
    unsigned permissions = 0;  // the low twelve mode bits
    int64_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
    std::string target;  // of a link
};
EntryFacts FactsOf(const TempTree& tree, std::string_view relative);
void SetPermissions(const TempTree& tree, std::string_view relative, unsigned permissions);
// Gives the entry (a link itself, not its target) this last-write time.
void SetModifiedExactly(const TempTree& tree, std::string_view relative, int64_t seconds, long nanoseconds);

std::vector<std::string> ErrorsOf(const JobFixture& worker);

// The error line text as UTF-8 (bytes that were not UTF-8 restored).
std::string Utf8(const CString& text);
std::string Md5Of(std::string_view content);
std::string DigestOf(const CAttributes& item);

// Clocks for pacing: every report due, or none.
uint32_t RacingTicks();
uint32_t FrozenTicks();

// Records the reports and acts once, on the worker's thread, when one matches.
class ActingTarget final : public IReportTarget {
public:
    ActingTarget(std::function<bool(const WorkerReport&)> when, std::function<void()> action)
        : m_when(std::move(when)), m_action(std::move(action))
    {
    }
    void Post(WorkerReport report) override
    {
        if (!m_bActed && m_when(report)) {
            m_bActed = true;
            m_action();
        }
        const std::lock_guard lock(m_mutex);
        m_reports.push_back(std::move(report));
    }
    std::vector<WorkerReport> Reports() const
    {
        const std::lock_guard lock(m_mutex);
        return m_reports;
    }

private:
    std::function<bool(const WorkerReport&)> m_when;
    std::function<void()> m_action;
    bool m_bActed = false;
    mutable std::mutex m_mutex;
    std::vector<WorkerReport> m_reports;
};

// The first progress value inside a file bigger than one block: its first block is written.
bool InsideTheFile(const WorkerReport& report);

// Copies the worker's list to `out`, pausing inside the first file bigger
// than one block; `whilePaused` runs on the test's thread while the job is
// held. Returns the reports.
std::vector<WorkerReport> CopyPausedInsideTheBigFile(JobFixture& worker, const CString& out,
                                                     const std::function<void()>& whilePaused);
