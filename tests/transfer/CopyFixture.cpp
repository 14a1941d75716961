/*
 * Drives the real scan and copy jobs on a temporary tree and reads back what they did. A test
 * makes files, scans them into the worker's source table, fills the copy list with indexes into
 * that table and then runs the copy. Facts about entries come straight from the system without
 * following links, so a link and its target can be told apart. Replacement clocks decide which
 * reports are due, and the pausing helper uses one to halt a job at a known point. Clock and
 * faults are shared by the whole process and are reset after each test.
 */
#include "tests/transfer/CopyFixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <cstdlib>
#include <future>
#include <stdexcept>

#include "engine/platform/FaultSeam.h"
#include "engine/platform/Ticks.h"
#include "store/Md5.h"
#include "tests/support/JobFixture.h"

CopyFixture::~CopyFixture()
{
    SetTickSourceForTests(nullptr);
    faults::ClearAll();
}

void CopyFixture::ScanSource(std::string_view folder)
{
    RunJob(worker, OP_SCAN_SOURCE, tree.Text(folder));
    // A second scan in the same test must not add to the indexes of the first, which belong to the
    // old table.
    worker.state.m_CopyList.RemoveAll();
    for (int i = 0; i < worker.state.m_SourceItems.GetSize(); ++i) {
        // Everything that is not a folder is listed, so links and FIFOs are included.
        if (!worker.state.m_SourceItems[i].IsFolder())
            worker.state.m_CopyList.Add(i);
    }
}

void CopyFixture::ScanAndList(const std::vector<std::pair<std::string, std::string>>& namesAndContents)
{
    for (const auto& [name, content] : namesAndContents)
        tree.File("src/" + name, content);
    // The files must exist before the scan. The copy list then follows the order of the argument,
    // not that of the scan, so tests can rely on which file comes first.
    RunJob(worker, OP_SCAN_SOURCE, tree.Text("src"));
    for (const auto& file : namesAndContents)
        ListForCopy("src/" + file.first);
}

int CopyFixture::IndexOf(std::string_view relative) const
{
    const CString path = tree.Text(relative);
    for (int i = 0; i < worker.state.m_SourceItems.GetSize(); ++i) {
        if (worker.state.m_SourceItems[i].GetPath() == path)
            return i;
    }
    // The failure is recorded but does not end the test, and the caller gets -1.
    ADD_FAILURE() << "no source entry " << relative;
    return -1;
}

void CopyFixture::ListForCopy(std::string_view relative) { worker.state.m_CopyList.Add(IndexOf(relative)); }

std::vector<WorkerReport> CopyFixture::CopyTo(std::string_view relative) { return CopyTo(tree.Text(relative)); }

std::vector<std::string> CopyFixture::Errors() const { return ErrorsOf(worker); }

std::vector<std::string> ErrorsOf(const JobFixture& worker)
{
    std::vector<std::string> lines;
    for (const CString& line : worker.state.m_Errors)
        lines.push_back(Utf8(line));
    return lines;
}

EntryFacts FactsOf(const TempTree& tree, std::string_view relative)
{
    EntryFacts facts;
    struct stat st {};
    const std::string path = tree.Path(relative);
    // A missing entry is an ordinary answer: the facts keep their defaults, with exists false.
    if (::lstat(path.c_str(), &st) != 0)
        return facts;
    facts.exists = true;
    facts.link = S_ISLNK(st.st_mode);
    facts.folder = S_ISDIR(st.st_mode);
    // Drops the file type and keeps the permission, set-user, set-group and sticky bits: 0100644
    // becomes 0644.
    facts.permissions = st.st_mode & 07777;
    facts.modifiedSeconds = st.st_mtim.tv_sec;
    facts.modifiedNanoseconds = st.st_mtim.tv_nsec;
    if (facts.link) {
        char target[4096];
        // readlink writes no closing zero, so the length it returns sets the end of the text. On
        // failure it gives -1, which becomes an empty target.
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
        facts.target.assign(target, length > 0 ? static_cast<size_t>(length) : 0);
    }
    return facts;
}

void SetPermissions(const TempTree& tree, std::string_view relative, unsigned permissions)
{
    // chmod sets the bits exactly, whereas the mode given at creation is reduced by the umask. It
    // follows links, so it is meant for files and folders.
    if (::chmod(tree.Path(relative).c_str(), permissions) != 0)
        throw std::runtime_error("chmod " + std::string(relative));
}

void SetModifiedExactly(const TempTree& tree, std::string_view relative, int64_t seconds, long nanoseconds)
{
    // The first value is the access time, the second the modification time; both get the same
    // moment.
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    if (::utimensat(AT_FDCWD, tree.Path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("utimensat " + std::string(relative));
}

std::string Utf8(const CString& text) { return text.ToFileName(); }

std::string Md5Of(std::string_view content)
{
    CMd5 md5;
    md5.Update(content.data(), content.size());
    unsigned char digest[16];
    md5.Final(digest);
    // The 16 raw bytes, not hexadecimal text, in the same form as DigestOf returns. The length is
    // given because a digest may contain zero bytes.
    return std::string(reinterpret_cast<const char*>(digest), 16);
}

std::string DigestOf(const CAttributes& item) { return std::string(reinterpret_cast<const char*>(item.m_Digest), 16); }

uint32_t RacingTicks()
{
    // Atomic because the worker's thread and the test's may both ask. The value runs on from test
    // to test, so only differences between two calls mean anything.
    static std::atomic<uint32_t> now{0};
    return now += 1000;
}

uint32_t FrozenTicks() { return 0; }

bool InsideTheFile(const WorkerReport& report) { return report.message == WM_WORKER_COUNT && report.wParam > 0; }

std::vector<WorkerReport> CopyPausedInsideTheBigFile(JobFixture& worker, const CString& out,
                                                     const std::function<void()>& whilePaused)
{
    // Set before the thread starts, so that no report inside the file is held back by pacing.
    // Without a matching report the wait below would not end.
    SetTickSourceForTests(RacingTicks);
    std::promise<void> paused;
    ActingTarget target(InsideTheFile, [&] {
        // Runs on the worker's thread. The pause is set before the promise is fulfilled, so the
        // job is already held when the test's thread wakes up.
        worker.control.SetPaused(true);
        paused.set_value();
    });
    std::atomic<bool> ended{false};
    std::thread job([&] {
        RunJob(worker, OP_COPY, out, target);
        ended = true;
    });
    paused.get_future().wait();
    EXPECT_FALSE(ended) << "a paused job cannot pass its next check point";
    whilePaused();
    // Returns only if whilePaused has let the job go, by a stop or by ending the pause. After the
    // join the list of reports is complete.
    job.join();
    return target.Reports();
}
