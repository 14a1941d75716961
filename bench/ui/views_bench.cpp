// Times the result views on the offscreen platform, each from the moment its
// model is given the data (what the window does on a job's final report) to
// the end of the view's first paint:
//   - the changes list of --rows rows (nine tenths to copy, one tenth to
//     delete) in a list view and in a tree view without root decoration,
//     and scrolling it to its middle and to its end;
//   - the top level of a flat table of --rows entries in a tree view;
//   - the expansion of a folder of --folder files.
// And the memory the changes list holds per row (its own copy of the paths).
// Prints the best milliseconds of --runs runs of each.
//
//   tarvik-bench-views [--rows N] [--folder N] [--runs R]

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QListView>
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include "ui/views/ChangesListModel.h"
#include "ui/views/ItemTreeModel.h"
#include "worker/Worker.h"

namespace {

struct Options {
    int rows = 1000000;
    int folder = 100000;
    int runs = 5;
};

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int k = 1; k + 1 < argc; k += 2) {
        const int value = std::atoi(argv[k + 1]);
        if (std::strcmp(argv[k], "--rows") == 0)
            options.rows = value;
        else if (std::strcmp(argv[k], "--folder") == 0)
            options.folder = value;
        else if (std::strcmp(argv[k], "--runs") == 0)
            options.runs = value;
    }
    return options;
}

// A view that notes the end of each paint of its viewport.
template <class View>
class CPaintedView final : public View {
public:
    CPaintedView()
    {
        // One row's size for all, as the window's views take it: otherwise
        // a list view measures every row on each reset (seconds here).
        if constexpr (std::is_same_v<View, QListView>)
            this->setUniformItemSizes(true);
        else
            this->setUniformRowHeights(true);
        this->resize(900, 500);
        this->show();
        WaitForPaint();
    }
    void WaitForPaint()
    {
        while (!m_bPainted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        m_bPainted = false;
    }
    // For the set-up between measurements: a change that may need no paint.
    void Settle(const std::function<void()>& change)
    {
        change();
        QElapsedTimer timer;
        timer.start();
        while (!m_bPainted && timer.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        m_bPainted = false;
    }
    // Milliseconds from the change to the end of the next paint.
    double TimeToPaint(const std::function<void()>& change)
    {
        m_bPainted = false;
        QElapsedTimer timer;
        timer.start();
        change();
        WaitForPaint();
        return static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        View::paintEvent(event);
        m_bPainted = true;
    }

private:
    bool m_bPainted = false;
};

void AddEntry(CItemTable& table, const std::u16string& parentPath, int parent, int serial, bool folder)
{
    const std::string text = (folder ? "folder " : "document ") + std::to_string(serial) + (folder ? "" : ".dat");
    const std::u16string name(text.begin(), text.end());
    CAttributes entry;
    entry.m_dwAttributes = folder ? 0x10 : 0;
    entry.m_nParent = parent;
    entry.SetTexts(name, parentPath + u"/" + name);
    table.Add(std::move(entry));
}

const std::u16string ROOT = u"/home/user/Documents/archive";

CItemTable FlatTable(int entries)
{
    CItemTable table;
    table.Reserve(entries);
    for (int k = 0; k < entries; ++k)
        AddEntry(table, ROOT, -1, k, false);
    return table;
}

// One folder of `files` files at the top, between two files.
CItemTable OneBigFolder(int files)
{
    CItemTable table;
    table.Reserve(files + 3);
    AddEntry(table, ROOT, -1, 0, false);
    AddEntry(table, ROOT, -1, 1, true);
    AddEntry(table, ROOT, -1, 2, false);
    table[1].m_nFirstChild = 3;
    const std::u16string folderPath = table[1].GetPath().Str();
    for (int k = 0; k < files; ++k)
        AddEntry(table, folderPath, 1, k, false);
    return table;
}

// What a comparison of `rows` changes leaves: a tenth deleted, the rest to copy.
WorkerState ResultLists(int rows)
{
    WorkerState state;
    const int deleted = rows / 10;
    state.m_SourceItems = FlatTable(rows - deleted);
    state.m_SnapshotItems = FlatTable(deleted);
    state.m_Source.m_strPath = state.m_Snapshot.m_strPath = ROOT;
    state.m_Source.m_nFiles = rows - deleted;
    state.m_Snapshot.m_nFiles = deleted;
    for (int k = 0; k < rows - deleted; ++k)
        state.m_CopyList.Add(k);
    for (int k = 0; k < deleted; ++k)
        state.m_DeleteList.Add(k);
    return state;
}

double Best(int runs, const std::function<double()>& run)
{
    double best = std::numeric_limits<double>::max();
    for (int k = 0; k < runs; ++k)
        best = std::min(best, run());
    return best;
}

// Resident memory of the process in kB.
long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:" && status >> value)
            return value;
    }
    return 0;
}

void Print(const char* what, double milliseconds) { std::printf("%-58s %9.1f ms\n", what, milliseconds); }

template <class View>
void TimeChangesList(const char* what, const CWorker& worker, const Options& options)
{
    CPaintedView<View> view;
    CChangesListModel model;
    view.setModel(&model);
    if constexpr (std::is_same_v<View, QTreeView>) {
        // As the window sets up its report lists.
        view.setRootIsDecorated(false);
        view.setHeaderHidden(true);
        view.header()->setStretchLastSection(false);
        view.setColumnWidth(0, 650);
        view.setColumnWidth(1, 20);
    }
    const long before = ResidentKilobytes();
    Print(what, Best(options.runs, [&] { return view.TimeToPaint([&] { model.Fill(worker); }); }));
    std::printf("  memory held by the rows: %.0f bytes per row\n",
                static_cast<double>(ResidentKilobytes() - before) * 1024.0 / model.rowCount());
    QScrollBar* bar = view.verticalScrollBar();
    Print("  scroll to the middle", Best(options.runs, [&] {
              view.Settle([&] { bar->setValue(0); });
              return view.TimeToPaint([&] { bar->setValue(bar->maximum() / 2); });
          }));
    Print("  scroll to the end", Best(options.runs, [&] {
              view.Settle([&] { bar->setValue(0); });
              return view.TimeToPaint([&] { bar->setValue(bar->maximum()); });
          }));
}

// Best time of `change` on a tree view, each run from what `reset` leaves.
void TimeTree(const std::string& what, int runs, const std::function<void(CItemTreeModel&)>& reset,
              const std::function<void(QTreeView&, CItemTreeModel&)>& change)
{
    CPaintedView<QTreeView> view;
    view.setHeaderHidden(true);
    // As the window sets up its trees: long names scroll sideways.
    view.header()->setStretchLastSection(false);
    view.header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    CItemTreeModel model;
    view.setModel(&model);
    Print(what.c_str(), Best(runs, [&] {
              view.Settle([&] { reset(model); });
              return view.TimeToPaint([&] { change(view, model); });
          }));
}

void TimeTopLevel(const Options& options)
{
    const CItemTable table = FlatTable(options.rows);
    TimeTree("tree: top level of " + std::to_string(options.rows) + " entries", options.runs,
             [](CItemTreeModel& model) { model.SetTable(nullptr); },
             [&](QTreeView&, CItemTreeModel& model) { model.SetTable(&table); });
}

void TimeExpansion(const Options& options)
{
    const CItemTable table = OneBigFolder(options.folder);
    TimeTree("tree: expanding a folder of " + std::to_string(options.folder) + " files", options.runs,
             [&](CItemTreeModel& model) { model.SetTable(&table); },
             [](QTreeView& view, CItemTreeModel& model) { view.expand(model.index(1, 0)); });
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const Options options = ParseOptions(argc, argv);

    const CWorker worker(ResultLists(options.rows));
    const std::string rows = std::to_string(options.rows + 3);
    TimeChangesList<QListView>(("changes list: " + rows + " rows, list view").c_str(), worker, options);
    TimeChangesList<QTreeView>(("changes list: " + rows + " rows, tree view").c_str(), worker, options);
    TimeTopLevel(options);
    TimeExpansion(options);
    return 0;
}
