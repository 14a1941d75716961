// The main window's commands: what each asks, logs, shows and starts, and
// pause and stop acting on a real walk.

#include <QLineEdit>
#include <QTest>
#include <condition_variable>
#include <mutex>

#include "engine/platform/Ticks.h"
#include "tests/ui/dialog/ScriptedPrompts.h"
#include "tests/ui/windows/WindowTestSupport.h"
#include "ui/dialog/BrowseForFolder.h"
#include "ui/dialog/ResourceIcons.h"
#include "ui/windows/CommandLine.h"

namespace {

// A tree of `files` files in two folders, and its entry count.
int FillTree(const TempTree& tree, std::string_view folder, int files)
{
    // Even numbers go to /b/ and odd ones to /a/: 3 files give b/f0, a/f1 and b/f2, so 5 entries.
    // At least two files are needed, since a single one would create only /b/ and the result would
    // be one too high.
    for (int i = 0; i < files; ++i)
        tree.File(std::string(folder) + (i % 2 ? "/a/" : "/b/") + "f" + std::to_string(i), "content " + std::to_string(i));
    return files + 2;
}

bool ShowsIcon(const CDialog& dialog, int id, int icon)
{
    // Two icons share a cache key only when one is a copy of the other, so this relies on
    // LoadResourceIcon giving out the same icon each time it is asked for an id.
    return dialog.GetItem<QAbstractButton>(id)->icon().cacheKey() == LoadResourceIcon(icon).cacheKey();
}

// Holds the worker's thread inside the check point that follows the entry
// given, and lets it go when the test says so. The walk reads the tick count
// right after each entry's stop test; every tick is a second later, so
// every count report is due.
class CWalkGate {
public:
    explicit CWalkGate(int holdAtTick) : m_nHoldAt(holdAtTick)
    {
        // The pointer is set before the tick source is installed, because Tick dereferences it at
        // once on whatever thread reads the tick count.
        s_pGate = this;
        SetTickSourceForTests(&CWalkGate::Tick);
    }
    ~CWalkGate()
    {
        // The release comes first: a thread still waiting in Tick uses this object's mutex and
        // condition. Only after that is the tick source put back, and the pointer Tick relies on
        // is cleared last.
        Release();
        SetTickSourceForTests(nullptr);
        s_pGate = nullptr;
    }

    bool WaitUntilHeld()
    {
        std::unique_lock lock(m_mutex);
        // The predicate makes this work even when the thread was held before the call. If the walk
        // never reads enough ticks, the result is false after 60 seconds instead of a test that
        // hangs.
        return m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_bHeld; });
    }
    void Release()
    {
        {
            // The flag is set under the mutex so that the waiting thread can't miss the change,
            // and the inner block drops the lock before the notification, so the woken thread can
            // take it at once.
            const std::lock_guard lock(m_mutex);
            m_bReleased = true;
        }
        m_changed.notify_all();
    }
    // Ticks read after the release.
    int TicksSinceRelease()
    {
        const std::lock_guard lock(m_mutex);
        return m_nTicksSinceRelease;
    }

private:
    static uint32_t Tick()
    {
        // Runs on the thread that reads the tick count, while the test's thread calls the other
        // methods, so the counters and flags are touched only under the mutex.
        CWalkGate& gate = *s_pGate;
        std::unique_lock lock(gate.m_mutex);
        // Counted before the wait below, so the tick that was held is not included: the first one
        // counted is the next tick read after the release.
        if (gate.m_bReleased && gate.m_bHeld)
            ++gate.m_nTicksSinceRelease;
        // Equality holds the thread exactly once: with 40, ticks 1 to 39 pass, the 40th waits and
        // the 41st passes again. The wait gives up the mutex, which lets WaitUntilHeld and Release
        // take it meanwhile.
        if (++gate.m_nTicks == gate.m_nHoldAt) {
            gate.m_bHeld = true;
            gate.m_changed.notify_all();
            gate.m_changed.wait(lock, [&gate] { return gate.m_bReleased; });
        }
        // The count times 1000 is the time in milliseconds, so the 40th tick reads 40000 and any
        // two neighbouring ticks are a full second apart.
        return static_cast<uint32_t>(gate.m_nTicks) * 1000u;
    }

    // The tick source is a plain function without a context argument, so Tick finds its gate here.
    // Only one gate can therefore exist at a time.
    static inline CWalkGate* s_pGate = nullptr;
    const int m_nHoldAt;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_nTicks = 0;
    int m_nTicksSinceRelease = 0;
    bool m_bHeld = false;
    bool m_bReleased = false;
};

// A new snapshot of 200 files in one folder (listing only), paused by the
// window's button while the walk's own thread was held between two entries
// of it, and the walk let go again: it goes on to its next check point and
// holds there.
class CPausedSnapshot {
public:
    CPausedSnapshot() : m_nEntries(200)
    {
        // The files lie directly in target/, without subfolders, so a finished walk must list
        // exactly m_nEntries items.
        for (int i = 0; i < m_nEntries; ++i)
            m_tree.File("target/f" + std::to_string(i), "content");
        m_prompts.AnswerFolder(m_tree.Text("target"));
    }

    bool Pause()
    {
        m_pDialog = OpenMainWindow();
        // The box starts ticked, so this click unticks it and no digests are calculated.
        ClickControl(*m_pDialog, IDC_CHECKSUMS);
        ClickControl(*m_pDialog, IDC_NEW_SNAPSHOT);
        if (!m_gate.WaitUntilHeld())
            return false;
        // Read before the pause click, which replaces this text by the one checked below.
        const bool walking = m_pDialog->m_Progress->text() == QStringLiteral("Просмотр");
        ClickControl(*m_pDialog, IDC_PAUSE);
        const bool paused = walking && m_pDialog->m_Worker.IsPaused() && ShowsIcon(*m_pDialog, IDC_PAUSE, IDI_CONTINUE) &&
                            m_pDialog->m_Progress->text() == QStringLiteral("Пауза");
        // Released only after the pause is in force, so the walk meets it at its next check point.
        // Released earlier, it could run through many more entries, or to the end, before the
        // click.
        m_gate.Release();
        return paused;
    }

    // The members are destroyed in reverse order: the window, then the gate, then the prompts and
    // the tree. The folder being walked thus outlives the window whose worker reads it.
    TempTree m_tree;
    const int m_nEntries;
    CScriptedPrompts m_prompts;
    CWalkGate m_gate{40};  // before the window: the window's job ends first
    std::unique_ptr<CTarvikDlg> m_pDialog;
};

}  // namespace

class TarvikCommandsTest : public QObject {
    Q_OBJECT

private slots:
    // QTest calls this before each test function. The last chosen folder outlives a window, so
    // without this a chooser would start from the folder of the test that ran before.
    void init() { ForgetLastFolderForTests(); }

    void newSnapshotShowsTheProgressAndScansTheChosenFolder()
    {
        TempTree tree;
        const int entries = FillTree(tree, "target", 6);
        CScriptedPrompts prompts;
        prompts.AnswerFolder(tree.Text("target"));
        const auto dialog = OpenMainWindow();
        // The total is made non-zero and put into the control first; otherwise the 0 expected
        // after the click would prove nothing, as a new window shows 0 as well.
        dialog->m_nSnapshotObjects = 345;  // the total of a snapshot before
        dialog->UpdateData(false);
        // Together with the clock read after the click this brackets the scan's start, so the
        // check doesn't depend on both falling in the same second.
        const std::time_t before = std::time(nullptr);
        ClickControl(*dialog, IDC_NEW_SNAPSHOT);
        QCOMPARE(ControlText(*dialog, IDC_SNAPSHOT_OBJECTS), QString("0"));

        QCOMPARE(prompts.Questions().size(), size_t(1));
        QCOMPARE(ToQString(prompts.Questions()[0].m_strTitle), QString("Выбор директории"));
        QVERIFY(!prompts.Questions()[0].m_bNewFolderAllowed);  // the folder to take a snapshot of is there
        QCOMPARE(LogTexts(*dialog), QStringList{"Создание нового снимка начато..."});
        for (const int id : {IDC_PROGRESS, IDC_PAUSE, IDC_STOP})
            QVERIFY(IsShown(*dialog, id));  // before the scan reports anything
        QCOMPARE(EnabledJobControls(*dialog), std::vector<int>{});
        QCOMPARE(ControlText(*dialog, IDC_SNAPSHOT_PATH), ToQString(tree.Text("target")));
        QVERIFY(dialog->m_tScanStart >= before && dialog->m_tScanStart <= std::time(nullptr));
        QCOMPARE(dialog->m_Worker.GetOp(), OP_SCAN_SNAPSHOT);

        QVERIFY(WaitForJobEnd(*dialog));
        QCOMPARE(dialog->m_Worker.GetCount(0), entries);
        // The check box was left ticked, so each file must carry a digest; folders are let through
        // without one.
        for (const CAttributes& item : dialog->m_Worker.State().m_SnapshotItems)
            QVERIFY(item.IsFolder() || item.HasDigest());
        QCOMPARE(ControlText(*dialog, IDC_SNAPSHOT_OBJECTS), QString::number(entries));
    }

    void aSnapshotTakesTheCheckBoxAsItIsWhenStarted()
    {
        TempTree tree;
        FillTree(tree, "target", 3);
        CScriptedPrompts prompts;
        prompts.AnswerFolder(tree.Text("target"));
        const auto dialog = OpenMainWindow();
        ClickControl(*dialog, IDC_CHECKSUMS);  // unticked; the worker sees it only at the next reading
        // Still true after the click: the option follows the control only when a command reads the
        // controls, which starting the snapshot does.
        QVERIFY(dialog->m_Worker.Options().m_bChecksums);
        ClickControl(*dialog, IDC_NEW_SNAPSHOT);
        QVERIFY(!dialog->m_Worker.Options().m_bChecksums);
        QVERIFY(IsEnabled(*dialog, IDC_CHECKSUMS));  // never disabled
        QVERIFY(WaitForJobEnd(*dialog));
        for (const CAttributes& item : dialog->m_Worker.State().m_SnapshotItems)
            QVERIFY(!item.HasDigest());
    }

    void openSnapshotLoadsTheChosenFile()
    {
        TempTree tree;
        const int entries = FillTree(tree, "target", 4);
        const CString file = MakeSnapshotFile(tree, "target", "saved.fsi");
        tree.Remove("target");  // nothing to scan after the load
        CScriptedPrompts prompts;
        prompts.AnswerFile(file);
        const auto dialog = OpenMainWindow();
        ClickControl(*dialog, IDC_OPEN_SNAPSHOT);

        QCOMPARE(prompts.Questions().size(), size_t(1));
        const FileChoice& choice = prompts.Questions()[0].m_file;
        QVERIFY(choice.m_bOpen);
        QCOMPARE(ToQString(choice.m_strDefExt), QString("fsi"));
        QCOMPARE(ToQString(choice.m_strFilter), QString("Folder Scan Image (*.fsi)|*.fsi||"));
        QVERIFY(choice.m_strFileName.IsEmpty());
        QCOMPARE(LogTexts(*dialog), QStringList{"Открываем файл снимка..."});
        QCOMPARE(ControlText(*dialog, IDC_SNAPSHOT_PATH), ToQString(file));
        QCOMPARE(dialog->m_Worker.GetOp(), OP_LOAD_SNAPSHOT);
        QVERIFY(!IsEnabled(*dialog, IDC_OPEN_SNAPSHOT));
        QVERIFY(WaitForJobEnd(*dialog));
        QCOMPARE(dialog->m_Worker.GetCount(0), entries);
    }

    void theSourceIsScannedWithoutProgressAndThenCompared()
    {
        TempTree tree;
        FillTree(tree, "target", 4);
        CScriptedPrompts prompts;
        // One answer for each chooser: the first for the new snapshot, the second for the source.
        // Both name the same folder, so the file added in between is the only difference.
        prompts.AnswerFolder(tree.Text("target"));
        prompts.AnswerFolder(tree.Text("target"));
        const auto dialog = OpenMainWindow();
        ClickControl(*dialog, IDC_NEW_SNAPSHOT);
        QVERIFY(WaitForJobEnd(*dialog));
        tree.File("target/b/new", "new");  // the one change of the source against its snapshot
        // Four files and two folders make 6 entries in the snapshot, and the new file makes 7 in
        // the source.
        const int sourceEntries = dialog->m_Worker.GetCount(0) + 1;

        ClickControl(*dialog, IDC_BROWSE_SOURCE);
        QCOMPARE(LogTexts(*dialog).last(), QString("Просмотр папки запущен..."));
        QCOMPARE(ControlText(*dialog, IDC_SOURCE_PATH), ToQString(tree.Text("target")));
        QCOMPARE(dialog->m_Worker.GetOp(), OP_SCAN_SOURCE);
        for (const int id : {IDC_PROGRESS, IDC_PAUSE, IDC_STOP})
            QVERIFY(!IsShown(*dialog, id));
        QVERIFY(WaitForJobEnd(*dialog));
        QCOMPARE(dialog->m_Worker.GetCount(3), sourceEntries);

        QVERIFY(IsEnabled(*dialog, IDC_COMPARE));
        // The log already holds the lines of two jobs, so its length is noted here and only what
        // comes after it is compared.
        const int lines = dialog->GetLog().GetLineCount();
        ClickControl(*dialog, IDC_COMPARE);
        QCOMPARE(LogTexts(*dialog).mid(lines), QStringList{"Сравнение начато..."});
        QCOMPARE(dialog->m_Worker.GetOp(), OP_COMPARE);
        // A comparison works on the two tables already in the worker, so unlike the scans and the
        // load it is started without a path.
        QVERIFY(dialog->m_Worker.GetPath().IsEmpty());
        QVERIFY(WaitForJobEnd(*dialog));
        // Creating the file touched its folder b as well, yet the one path to copy is the file
        // itself.
        QCOMPARE(dialog->m_Worker.GetCount(6), 1);
        QCOMPARE(ToQString(dialog->m_Worker.GetCopyPath(0)), ToQString(tree.Text("target/b/new")));
    }

    void aCancelledChooserChangesNothing_data()
    {
        QTest::addColumn<int>("command");
        QTest::newRow("*") << IDC_NEW_SNAPSHOT;
        QTest::newRow("... of the snapshot") << IDC_OPEN_SNAPSHOT;
        QTest::newRow("... of the source") << IDC_BROWSE_SOURCE;
    }
    void aCancelledChooserChangesNothing()
    {
        QFETCH(int, command);
        CScriptedPrompts prompts;  // no answers: every chooser is cancelled
        const auto dialog = OpenMainWindow();
        ClickControl(*dialog, command);
        QCOMPARE(prompts.Questions().size(), size_t(1));
        QCOMPARE(dialog->GetLog().GetLineCount(), 0);
        QCOMPARE(dialog->m_Worker.GetOp(), 0);  // no job was started
        QCOMPARE(ControlText(*dialog, IDC_SNAPSHOT_PATH), QString());
        QCOMPARE(ControlText(*dialog, IDC_SOURCE_PATH), QString());
        QVERIFY(IsEnabled(*dialog, command));
        QVERIFY(!IsShown(*dialog, IDC_PROGRESS));
        // The scan's start time keeps its initial zero, so the command must not set it before the
        // chooser has been answered.
        QCOMPARE(dialog->m_tScanStart, std::time_t(0));
    }

    void theCommandLineIsOnePathWithoutQuotes()
    {
        TempTree tree;
        const int entries = FillTree(tree, "target", 2);
        tree.Folder("with blank");
        const CString file = MakeSnapshotFile(tree, "target", "with blank/my snap.fsi");
        tree.Remove("target");  // nothing to scan after the load
        CScriptedPrompts prompts;
        const auto quoted = OpenMainWindow(u"\"" + file + u"\"");
        QCOMPARE(LogTexts(*quoted).first(), QString("Открываем файл снимка..."));
        QCOMPARE(ControlText(*quoted, IDC_SNAPSHOT_PATH), ToQString(file));
        QVERIFY(WaitForJobEnd(*quoted));
        QCOMPARE(quoted->m_Worker.GetCount(0), entries);

        // Every quote goes, wherever it stands; nothing else is parsed.
        const auto split = OpenMainWindow(u"\"" + tree.Text("with blank/my") + u"\" snap.fsi\"");
        // The argument had three quotes, one of them in the middle of the file name. With all
        // three removed, what remains is the path with its blanks kept.
        QCOMPARE(ControlText(*split, IDC_SNAPSHOT_PATH), ToQString(file));
        QVERIFY(WaitForJobEnd(*split));
        QCOMPARE(split->m_Worker.GetCount(0), entries);
        QVERIFY(prompts.Questions().empty());
    }

    void theArgumentsAreJoinedBySingleBlanks()
    {
        // The program's name is skipped and the rest joined, so a path that the shell split at a
        // single blank becomes whole again: "/tmp/a" and "b/c.fsi" give "/tmp/a b/c.fsi".
        const char* argv[] = {"tarvik", "/tmp/a", "b/c.fsi"};
        QCOMPARE(ToQString(CommandLineText(3, argv)), QString("/tmp/a b/c.fsi"));
        const char* none[] = {"tarvik"};
        QVERIFY(CommandLineText(1, none).IsEmpty());
    }

    void everyChooserOpensOnTheFolderChosenLast()
    {
        TempTree tree;
        tree.Folder("first");
        tree.Folder("second");
        CScriptedPrompts prompts;
        prompts.AnswerFolder(tree.Text("first"));
        prompts.AnswerFolder({});  // cancelled: the last folder stays
        prompts.AnswerFolder(tree.Text("second"));
        prompts.AnswerFolder({});
        const auto dialog = OpenMainWindow();
        ClickControl(*dialog, IDC_BROWSE_SOURCE);
        // The snapshot button is disabled while a job runs, so the scan has to end before the next
        // chooser can be opened by a click.
        QVERIFY(WaitForJobEnd(*dialog));
        ClickControl(*dialog, IDC_NEW_SNAPSHOT);
        QVERIFY(BrowseForFolder(u"Выбор директории") == tree.Text("second"));  // as the copy dialog asks
        QVERIFY(BrowseForFolder(u"Выбор директории").IsEmpty());

        const std::vector<CScriptedPrompts::Question>& asked = prompts.Questions();
        QCOMPARE(asked.size(), size_t(4));
        // Each question records where its chooser opened: nowhere at first, then on "first", again
        // on "first" because the second chooser was cancelled, and on "second" after the third was
        // answered. The last two come from direct calls, so the memory is shared and does not
        // belong to the window.
        QVERIFY(asked[0].m_strStartFolder.IsEmpty());
        QVERIFY(asked[1].m_strStartFolder == tree.Text("first"));
        QVERIFY(asked[2].m_strStartFolder == tree.Text("first"));
        QVERIFY(asked[3].m_strStartFolder == tree.Text("second"));
    }

    void pauseHoldsTheWalkAndStopEndsItWithWhatItFound()
    {
        CPausedSnapshot walk;
        QVERIFY(walk.Pause());
        CTarvikDlg& dialog = *walk.m_pDialog;
        // Stopping a paused job also has to lift the pause; a walk that stayed in its hold would
        // never see the stop request, and the wait below would not succeed.
        ClickControl(dialog, IDC_STOP);
        QVERIFY(dialog.m_Worker.IsStopRequested());
        QVERIFY(!dialog.m_Worker.IsPaused());
        QVERIFY(ShowsIcon(dialog, IDC_PAUSE, IDI_PAUSE));
        QCOMPARE(dialog.m_Progress->text(), QStringLiteral("Просмотр"));
        QVERIFY(WaitForJobEnd(dialog));
        // The walk tests for a stop before it reads the tick count. Let go by the gate, it holds
        // at that test and then ends there, so not one more tick may be read.
        QCOMPARE(walk.m_gate.TicksSinceRelease(), 0);
        // What was listed before the held check point, and nothing after it.
        const int kept = dialog.m_Worker.State().m_SnapshotItems.GetSize();
        // Both bounds matter: zero would mean the partial list was thrown away, and all 200 that
        // the stop had no effect.
        QVERIFY(kept > 0 && kept < walk.m_nEntries);
    }

    void continueLetsThePausedWalkFinish()
    {
        CPausedSnapshot walk;
        QVERIFY(walk.Pause());
        CTarvikDlg& dialog = *walk.m_pDialog;
        // The same button continues a paused job, so its icon and the progress text must return to
        // what they were before the pause.
        ClickControl(dialog, IDC_PAUSE);
        QVERIFY(!dialog.m_Worker.IsPaused());
        QVERIFY(ShowsIcon(dialog, IDC_PAUSE, IDI_PAUSE));
        QCOMPARE(dialog.m_Progress->text(), QStringLiteral("Просмотр"));
        QVERIFY(WaitForJobEnd(dialog));
        QVERIFY(!dialog.m_Worker.IsStopRequested());
        // All 200 entries are expected, so neither the hold nor the pause may skip an entry or
        // list one twice.
        QCOMPARE(dialog.m_Worker.State().m_SnapshotItems.GetSize(), walk.m_nEntries);
    }

    void closingWhileAJobIsPausedStopsItAndWaits()
    {
        CPausedSnapshot walk;
        QVERIFY(walk.Pause());
        CTarvikDlg& dialog = *walk.m_pDialog;
        QVERIFY(dialog.close());
        // Checked without a wait in between, so close() itself must have stayed until the worker's
        // thread was done. It also has to lift the pause, or the thread would never get to its
        // end.
        QVERIFY(!dialog.m_Worker.IsRunning());  // ended, not abandoned
        QVERIFY(dialog.m_Worker.IsStopRequested());
        const int kept = dialog.m_Worker.State().m_SnapshotItems.GetSize();
        QVERIFY(kept > 0 && kept < walk.m_nEntries);
    }
};

QTEST_MAIN(TarvikCommandsTest)
#include "TarvikCommandsTest.moc"
