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
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ui/QtText.h"
#include "ui/TarvikDlg.h"
#include "ui/UserPrompts.h"

namespace {

constexpr int kTickMs = 10;

// Answers every folder chooser with the folder to walk; nothing else is asked.
class CFolderAnswer final : public IUserPrompts {
public:
    explicit CFolderAnswer(CString folder) : m_strFolder(std::move(folder)) { SetUserPromptsForTests(this); }
    ~CFolderAnswer() { SetUserPromptsForTests(nullptr); }
    CString ChooseFolder(QWidget*, const CString&, const CString&) override { return m_strFolder; }
    CString ChooseFile(QWidget*, const FileChoice&) override { return {}; }
    int ShowMessage(QWidget*, const CString&, const CString&, unsigned) override { return IDNO; }

private:
    CString m_strFolder;
};

struct RunResult {
    double worstWhileReporting = 0;
    double p99WhileReporting = 0;
    double worstWithEnd = 0;
    int countsShown = 0;
    double walkSeconds = 0;
};

bool JobEnded(const CTarvikDlg& dialog)
{
    return !dialog.m_Worker.IsRunning() && dialog.m_Progress->isHidden() &&
           dialog.GetDlgItem(IDC_NEW_SNAPSHOT)->isEnabled();
}

RunResult RunOnce(bool snapshot)
{
    CTarvikDlg dialog;
    dialog.Create();
    RunResult result;
    const int countEdit = snapshot ? IDC_SNAPSHOT_OBJECTS : IDC_SOURCE_OBJECTS;
    QObject::connect(dialog.GetItem<QLineEdit>(countEdit), &QLineEdit::textChanged, [&result] { ++result.countsShown; });

    std::vector<double> lateness;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    bool reporting = true;
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(kTickMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double late = std::max(0.0, (now - lastTick) / 1e6 - kTickMs);
        lastTick = now;
        result.worstWithEnd = std::max(result.worstWithEnd, late);
        if (reporting)
            lateness.push_back(late);
        if (!dialog.m_Worker.IsRunning() && reporting) {
            reporting = false;
            result.walkSeconds = now / 1e9;
        }
        if (JobEnded(dialog))
            loop.quit();
    });
    clock.start();
    ticker.start();
    // Started from the event loop, as a click would start it.
    const int command = snapshot ? IDC_NEW_SNAPSHOT : IDC_BROWSE_SOURCE;
    QTimer::singleShot(0, &dialog, [&dialog, command] { dialog.OnCommand(command); });
    loop.exec();

    std::sort(lateness.begin(), lateness.end());
    if (!lateness.empty()) {
        result.worstWhileReporting = lateness.back();
        result.p99WhileReporting = lateness[lateness.size() * 99 / 100];
    }
    return result;
}

// The worst and the 99th-percentile lateness of the timer in a window with no job.
std::pair<double, double> IdleLateness(int milliseconds)
{
    CTarvikDlg dialog;
    dialog.Create();
    std::vector<double> lateness;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(kTickMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        lateness.push_back(std::max(0.0, (now - lastTick) / 1e6 - kTickMs));
        lastTick = now;
        if (now / 1000000 >= milliseconds)
            loop.quit();
    });
    clock.start();
    ticker.start();
    loop.exec();
    std::sort(lateness.begin(), lateness.end());
    return {lateness.back(), lateness[lateness.size() * 99 / 100]};
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: tarvik-bench-window FOLDER [--runs R]\n", stderr);
        return 2;
    }
    int runs = 3;
    for (int k = 2; k + 1 < argc; k += 2)
        if (std::strcmp(argv[k], "--runs") == 0)
            runs = std::atoi(argv[k + 1]);
    const CFolderAnswer answer(FromQtPath(QString::fromLocal8Bit(argv[1])));
    const auto [idleWorst, idleP99] = IdleLateness(10000);
    std::printf("%-23s        lateness over 10 s worst %6.2f ms, p99 %5.2f ms\n", "no job", idleWorst, idleP99);
    for (const bool snapshot : {false, true}) {
        for (int run = 0; run < runs; ++run) {
            const RunResult r = RunOnce(snapshot);
            std::printf("%-23s run %d: lateness while reporting worst %6.2f ms, p99 %5.2f ms; with the end %6.2f ms;"
                        " %5d counts shown; walk %6.2f s\n",
                        snapshot ? "snapshot with checksums" : "source scan", run + 1, r.worstWhileReporting,
                        r.p99WhileReporting, r.worstWithEnd, r.countsShown, r.walkSeconds);
            std::fflush(stdout);
        }
    }
    return 0;
}
