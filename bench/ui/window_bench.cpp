// How late the main window's thread runs while a walk reports to it: a timer
// of 10 ms ticks on the window's thread while the window walks FOLDER, and
// each tick notes how much later than due it came. Two walks, each started
// as a user starts it: the source scan ("..." of the source row, listing
// only) and a new snapshot with checksums ("*", whose digest phase reports
// progress as well; the save question is answered No). Printed per run: the
// worst and the 99th-percentile lateness while the walk reports, the worst
// over the end of the job as well (its summary and the tree's fill), the
// count reports the window showed and the walk's time. First the same timer
// in the window with no job, for what the machine itself adds.
//
//   tarvik-bench-window FOLDER [--runs R]

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ui/dialog/QtText.h"
#include "ui/dialog/UserPrompts.h"
#include "ui/windows/TarvikDlg.h"

namespace {

constexpr int kTickMs = 10;

// Answers every folder chooser with the folder to walk; nothing else is asked.
class CFolderAnswer final : public IUserPrompts {
public:
    explicit CFolderAnswer(CString folder) : m_strFolder(std::move(folder)) { SetUserPromptsForTests(this); }
    ~CFolderAnswer() { SetUserPromptsForTests(nullptr); }
    CString ChooseFolder(QWidget*, const CString&, const CString&, bool) override { return m_strFolder; }
    CString ChooseFile(QWidget*, const FileChoice&) override { return {}; }
    int ShowMessage(QWidget*, const CString&, const CString&, unsigned) override { return IDNO; }

private:
    CString m_strFolder;
};

struct RunResult {
    double worstWhileRunning = 0;  // ticks while a job ran
    double p99WhileRunning = 0;
    double worstWithEnds = 0;      // every tick up to the window's ready state
    int countsShown = 0;
    double seconds = 0;
};

// What a user does: a command of the window, or a snapshot file given on
// the command line (loaded, then its folder scanned and compared).
struct Workflow {
    const char* m_pszLabel;
    CString m_strCommandLine;
    int m_nCommand;  // 0: none
};

bool JobEnded(const CTarvikDlg& dialog)
{
    return !dialog.m_Worker.IsRunning() && dialog.m_Progress->isHidden() &&
           dialog.GetDlgItem(IDC_NEW_SNAPSHOT)->isEnabled();
}

// Runs the event loop with a 10 ms timer until `tick` returns true; `tick`
// gets each tick's lateness in milliseconds and the time since the start.
template <typename Tick>
void TickUntil(const Tick& tick, const std::function<void()>& atStart = {})
{
    QElapsedTimer clock;
    qint64 lastTick = 0;
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(kTickMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double late = std::max(0.0, static_cast<double>(now - lastTick) / 1e6 - kTickMs);
        lastTick = now;
        if (tick(late, now))
            loop.quit();
    });
    if (atStart)
        QTimer::singleShot(0, atStart);
    clock.start();
    ticker.start();
    loop.exec();
}

// The worst and the 99th-percentile value, the values sorted on the way.
std::pair<double, double> WorstAndP99(std::vector<double>& lateness)
{
    if (lateness.empty())
        return {0, 0};
    std::sort(lateness.begin(), lateness.end());
    return {lateness.back(), lateness[lateness.size() * 99 / 100]};
}

RunResult RunOnce(const Workflow& workflow)
{
    CTarvikDlg dialog(workflow.m_strCommandLine);
    RunResult result;
    std::vector<double> lateness;
    TickUntil(
        [&](double late, qint64 now) {
            result.worstWithEnds = std::max(result.worstWithEnds, late);
            if (dialog.m_Worker.IsRunning())
                lateness.push_back(late);
            if (!JobEnded(dialog))
                return false;
            result.seconds = static_cast<double>(now) / 1e9;
            return true;
        },
        // Made and started from the event loop, as the program starts or a click would.
        [&] {
            dialog.Create();
            for (const int edit : {IDC_SNAPSHOT_OBJECTS, IDC_SOURCE_OBJECTS})
                QObject::connect(dialog.GetItem<QLineEdit>(edit), &QLineEdit::textChanged, [&result] { ++result.countsShown; });
            if (workflow.m_nCommand != 0)
                dialog.OnCommand(workflow.m_nCommand);
        });
    std::tie(result.worstWhileRunning, result.p99WhileRunning) = WorstAndP99(lateness);
    return result;
}

// The worst and the 99th-percentile lateness of the timer in a window with no job.
std::pair<double, double> IdleLateness(int milliseconds)
{
    CTarvikDlg dialog;
    dialog.Create();
    std::vector<double> lateness;
    TickUntil([&](double late, qint64 now) {
        lateness.push_back(late);
        return now / 1000000 >= milliseconds;
    });
    return WorstAndP99(lateness);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: tarvik-bench-window FOLDER [--snapshot FILE.fsi] [--runs R]\n", stderr);
        return 2;
    }
    int runs = 3;
    CString snapshotFile;
    for (int k = 2; k + 1 < argc; k += 2) {
        if (std::strcmp(argv[k], "--runs") == 0)
            runs = std::atoi(argv[k + 1]);
        else if (std::strcmp(argv[k], "--snapshot") == 0)
            snapshotFile = FromQtPath(QString::fromLocal8Bit(argv[k + 1]));
    }
    const CFolderAnswer answer(FromQtPath(QString::fromLocal8Bit(argv[1])));
    const auto [idleWorst, idleP99] = IdleLateness(10000);
    std::printf("%-29s        lateness over 10 s worst %6.2f ms, p99 %5.2f ms\n", "no job", idleWorst, idleP99);
    std::vector<Workflow> workflows{{"source scan", {}, IDC_BROWSE_SOURCE},
                                    {"new snapshot with checksums", {}, IDC_NEW_SNAPSHOT}};
    if (!snapshotFile.IsEmpty())
        workflows.push_back({"open, scan, compare", u"\"" + snapshotFile + u"\"", 0});
    for (const Workflow& workflow : workflows) {
        for (int run = 0; run < runs; ++run) {
            const RunResult r = RunOnce(workflow);
            std::printf("%-29s run %d: lateness while a job runs worst %6.2f ms, p99 %5.2f ms; with the ends %6.2f ms;"
                        " %4d counts shown; %6.2f s\n",
                        workflow.m_pszLabel, run + 1, r.worstWhileRunning, r.p99WhileRunning, r.worstWithEnds,
                        r.countsShown, r.seconds);
            std::fflush(stdout);
        }
    }
    return 0;
}
