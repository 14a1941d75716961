/*
 * Checks how CReportMerger thins out a job's reports for a slower reader. The job calls Post, the
 * reader calls TakeAll for what has gathered, and the function given to the constructor wakes the
 * reader. Running values may be replaced by newer ones, while final counts, file reports and the
 * order of the reports must survive. The merging rules are checked on one thread, and the waking
 * and taking also between two.
 */
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/Reports.h"
#include "ui/views/ReportMerger.h"

Q_DECLARE_METATYPE(std::vector<WorkerReport>)

namespace {

// The count travels in wParam and the kind in lParam. A count of -1 is the final one.
WorkerReport Count(intptr_t kind, intptr_t count) { return {WM_WORKER_COUNT, count, kind, {}}; }
WorkerReport Progress(intptr_t thousandths) { return {WM_WORKER_PROGRESS, thousandths, REPORT_SCAN_SOURCE, {}}; }
WorkerReport File(const char16_t* path) { return {WM_WORKER_FILE, 0, REPORT_COPY, CString(path)}; }

// One line for a run of reports, so a comparison shows what differs.
QString Describe(const std::vector<WorkerReport>& reports)
{
    QString text;
    for (const WorkerReport& r : reports)
        text += QStringLiteral("(%1 %2 %3 %4) ")
                    .arg(r.message - WM_USER)
                    .arg(r.wParam)
                    .arg(r.lParam)
                    .arg(QString::fromUtf16(r.text.GetString(), r.text.GetLength()));
    return text;
}

}  // namespace

class ReportMergerTest : public QObject {
    Q_OBJECT

private slots:
    void merging_data();
    void merging();
    void wakesOncePerTaking();
    void latestValueAndFinalAcrossThreads();
};

void ReportMergerTest::merging_data()
{
    using Reports = std::vector<WorkerReport>;
    QTest::addColumn<Reports>("posted");
    QTest::addColumn<Reports>("taken");
    const int scan = REPORT_SCAN_SOURCE;
    // A running count replaces the one waiting just before it if the kind is the same, so 1, 5, 9
    // leaves 9.
    QTest::newRow("running counts of one kind") << Reports{Count(scan, 1), Count(scan, 5), Count(scan, 9)}
                                                << Reports{Count(scan, 9)};
    // The final does not replace the 5: the reader still gets the last running count.
    QTest::newRow("final count after running counts") << Reports{Count(scan, 1), Count(scan, 5), Count(scan, -1)}
                                                      << Reports{Count(scan, 5), Count(scan, -1)};
    QTest::newRow("the next job's count after a final") << Reports{Count(scan, -1), Count(REPORT_COMPARE, 0)}
                                                        << Reports{Count(scan, -1), Count(REPORT_COMPARE, 0)};
    QTest::newRow("two finals") << Reports{Count(scan, -1), Count(scan, -1)} << Reports{Count(scan, -1), Count(scan, -1)};
    // Only the last waiting report can be replaced. The count 3 does not reach past the scan's 2
    // to replace the 1, which would upset the order.
    QTest::newRow("counts of two kinds stay apart")
        << Reports{Count(REPORT_LOAD, 1), Count(scan, 2), Count(REPORT_LOAD, 3)}
        << Reports{Count(REPORT_LOAD, 1), Count(scan, 2), Count(REPORT_LOAD, 3)};
    // The 0 is kept, so 100 is added after it, and 250 then replaces 100.
    QTest::newRow("progress keeps its first report of 0") << Reports{Progress(0), Progress(100), Progress(250)}
                                                          << Reports{Progress(0), Progress(250)};
    QTest::newRow("progress between counts is kept in order")
        << Reports{Progress(0), Count(scan, 5), Progress(100), Count(scan, 6), Progress(200)}
        << Reports{Progress(0), Count(scan, 5), Progress(100), Count(scan, 6), Progress(200)};
    QTest::newRow("file reports") << Reports{File(u"/a"), File(u"/b")} << Reports{File(u"/a"), File(u"/b")};
}

void ReportMergerTest::merging()
{
    QFETCH(std::vector<WorkerReport>, posted);
    QFETCH(std::vector<WorkerReport>, taken);
    CReportMerger merger([] {});
    for (const WorkerReport& report : posted)
        merger.Post(report);
    QCOMPARE(Describe(merger.TakeAll()), Describe(taken));
    // Taking empties the merger, so no report is handed out twice.
    QVERIFY(merger.TakeAll().empty());
}

void ReportMergerTest::wakesOncePerTaking()
{
    int wakes = 0;
    CReportMerger merger([&] { ++wakes; });
    merger.Post(Progress(0));
    merger.Post(Count(REPORT_LOAD, 1));
    merger.Post(Count(REPORT_LOAD, 2));
    // Only the first Post wakes; the next two find reports already waiting.
    QCOMPARE(wakes, 1);
    // The progress and the count 2, which replaced the count 1.
    QCOMPARE(merger.TakeAll().size(), size_t(2));
    merger.Post(Count(REPORT_LOAD, -1));
    QCOMPARE(wakes, 2);
}

// A job reports as fast as it can; the window takes whenever woken. The
// window sees counts rising, the last running count, and the final once.
void ReportMergerTest::latestValueAndFinalAcrossThreads()
{
    std::mutex mutex;
    std::condition_variable woken;
    // Remembers a wake that comes while the reader is not waiting; a notification alone would be
    // lost.
    bool pending = false;
    CReportMerger merger([&] {
        const std::lock_guard lock(mutex);
        pending = true;
        woken.notify_one();
    });
    constexpr int COUNTS = 200000;
    std::thread job([&] {
        for (int k = 0; k < COUNTS; ++k)
            merger.Post(Count(REPORT_SCAN_SOURCE, k));
        merger.Post(Count(REPORT_SCAN_SOURCE, -1));
    });
    std::vector<intptr_t> seen;
    while (seen.empty() || seen.back() != -1) {
        {
            std::unique_lock lock(mutex);
            woken.wait(lock, [&] { return pending; });
            // Cleared before TakeAll. A report posted in between sets it again, at worst for an
            // empty taking; cleared afterwards, that wake could be lost and the loop would wait
            // for ever.
            pending = false;
        }
        for (const WorkerReport& report : merger.TakeAll())
            seen.push_back(report.wParam);
    }
    job.join();
    QVERIFY(merger.TakeAll().empty());
    // How many counts are seen depends on timing, but two are certain, the last running one and
    // the final. The index below needs both.
    QVERIFY(seen.size() >= 2);
    QCOMPARE(seen[seen.size() - 2], intptr_t(COUNTS - 1));
    // The end is moved back by one to leave out the final -1, which would break the rising order.
    QVERIFY(std::is_sorted(seen.begin(), seen.end() - 1));
    QCOMPARE(std::count(seen.begin(), seen.end(), -1), 1);
}

// Neither widgets nor an event loop are used, so no application object is made.
QTEST_APPLESS_MAIN(ReportMergerTest)
#include "ReportMergerTest.moc"
