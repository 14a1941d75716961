// The main window's views after real jobs: one view shown at a time, the
// trees with the comparison's marks and their folders filled on expansion,
// and the changes list.

#include <QHeaderView>
#include <QTest>

#include "tests/support/JobFixture.h"
#include "tests/ui/windows/ReportFixture.h"
#include "ui/views/ImageIndex.h"
#include "ui/views/ItemTreeModel.h"

namespace {

// The order here is also the order of the result of ShownViews.
const int kViews[] = {IDC_INFO_LIST, IDC_CHANGES_LIST, IDC_SOURCE_TREE, IDC_SNAPSHOT_TREE};

// Returning the whole list lets one comparison with a single id prove two things: that this view
// is shown and that the other three are hidden.
std::vector<int> ShownViews(const CTarvikDlg& dialog)
{
    std::vector<int> shown;
    for (const int id : kViews)
        if (IsShown(dialog, id))
            shown.push_back(id);
    return shown;
}

// Shows the tree with its button, as the user does before expanding a folder.
QTreeView* ShowTree(CTarvikDlg& dialog, bool snapshot)
{
    ClickControl(dialog, snapshot ? IDC_VIEW_SNAPSHOT : IDC_VIEW_SOURCE);
    QCoreApplication::processEvents();  // the view lays out its items
    return snapshot ? dialog.m_SnapshotTree : dialog.m_SourceTree;
}

// The item of `tree` at the names given from the top level, each folder on
// the way expanded as the user would; invalid when a name is not there.
QModelIndex Expand(QTreeView* tree, const QStringList& names)
{
    QAbstractItemModel* model = tree->model();
    // An invalid index stands for the root of the model, so the first name is looked up among the
    // top level's rows.
    QModelIndex item;
    for (const QString& name : names) {
        // A folder has no rows until it is expanded, so this must come before its rows are
        // searched. The last item itself is left as it was: for docs, sub, c.txt the folders docs
        // and sub are expanded.
        if (item.isValid())
            tree->expand(item);
        QModelIndex found;
        for (int row = 0; row < model->rowCount(item) && !found.isValid(); ++row)
            if (model->index(row, 0, item).data().toString() == name)
                found = model->index(row, 0, item);
        if (!found.isValid())
            return {};
        item = found;
    }
    return item;
}

int ImageAt(QTreeView* tree, const QStringList& names)
{
    const QModelIndex item = Expand(tree, names);
    // A name that is not found gives IMG_NONE, which no row of the marks test expects, so a wrong
    // path fails the comparison.
    return item.isValid() ? item.data(ROLE_IMAGE).toInt() : IMG_NONE;
}

QStringList Children(QTreeView* tree, const QStringList& folder)
{
    // If the path is not found, the item is invalid and the names of the top level are returned. A
    // test that expects an empty list therefore cannot pass because of a mistyped folder, as long
    // as the top level has entries.
    const QModelIndex item = Expand(tree, folder);
    tree->expand(item);
    QStringList names;
    for (int row = 0; row < tree->model()->rowCount(item); ++row)
        names << tree->model()->index(row, 0, item).data().toString();
    return names;
}

QStringList ChangesRows(const CTarvikDlg& dialog)
{
    QStringList rows;
    const QAbstractItemModel* model = dialog.m_ChangesList->model();
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString();
    return rows;
}

// Returns a window whose load, scan and comparison are over, so its views can be read at once. A
// wait that fails ends the program, because QVERIFY cannot be used in a function that returns a
// value.
std::unique_ptr<CTarvikDlg> Compared(const CChangedTarget& target)
{
    auto dialog = OpenMainWindow(QuotedCommandLine(target.m_strSnapshotFile));
    if (!WaitForJobEnd(*dialog))
        qFatal("the comparison did not end");
    return dialog;
}

}  // namespace

// The tests read the views through their models, and most start from a window returned by
// Compared. Tree tests first bring the tree to the front with ShowTree and then walk it by name.
class TarvikViewsTest : public QObject {
    Q_OBJECT

private slots:
    void theViewsAreSetUpAsTheLog()
    {
        // No snapshot is opened, so the models, widths and icon sizes must be in place before the
        // first job.
        const auto dialog = OpenMainWindow();
        QCOMPARE(dialog->m_ChangesList->columnWidth(0), 650);
        for (QTreeView* list : {dialog->m_InfoList, dialog->m_ChangesList}) {
            QCOMPARE(list->columnWidth(1), 20);
            QVERIFY(list->isHeaderHidden());
        }
        for (QTreeView* view : {dialog->m_SourceTree, dialog->m_SnapshotTree, dialog->m_ChangesList}) {
            QVERIFY(view->model());
            QCOMPARE(view->iconSize(), QSize(16, 16));
        }
    }

    void eachButtonShowsItsViewAndRefillsNothing()
    {
        const CChangedTarget target;
        const auto dialog = Compared(target);
        const QModelIndex docs = Expand(ShowTree(*dialog, false), {"docs"});
        // Expand finds docs but leaves it collapsed, so it is opened here. The plain index is kept
        // through the switches below, which works only because the tree is not rebuilt; a refill
        // would make it stale.
        dialog->m_SourceTree->expand(docs);
        const QStringList changes = ChangesRows(*dialog);
        // The changes list occurs twice, reached once from the source tree and once from the log,
        // so showing it again is covered too.
        const struct {
            int button;
            int view;
        } kSwitches[] = {{IDC_VIEW_SNAPSHOT, IDC_SNAPSHOT_TREE}, {IDC_VIEW_SOURCE, IDC_SOURCE_TREE},
                         {IDC_VIEW_CHANGES, IDC_CHANGES_LIST}, {IDC_VIEW_INFO, IDC_INFO_LIST},
                         {IDC_VIEW_CHANGES, IDC_CHANGES_LIST}};
        for (const auto& change : kSwitches) {
            ClickControl(*dialog, change.button);
            QCOMPARE(ShownViews(*dialog), std::vector<int>{change.view});
            QVERIFY(dialog->GetItem<QAbstractButton>(change.button)->isChecked());
        }
        QCOMPARE(ChangesRows(*dialog), changes);
        QVERIFY(dialog->m_SourceTree->isExpanded(docs));
        QCOMPARE(dialog->m_SourceTree->model()->rowCount(docs), 2);
    }

    void theTreesShowTheComparisonsMarks_data()
    {
        // A changed file carries the copy mark in both trees, a new one exists in the source
        // alone. A vanished folder is marked itself, while the file inside it keeps its plain
        // image.
        QTest::addColumn<bool>("snapshot");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("image");
        QTest::newRow("source: changed file") << false << QStringList{"a.txt"} << IMG_COPY;
        QTest::newRow("source: new file") << false << QStringList{"new.txt"} << IMG_COPY;
        QTest::newRow("source: same file") << false << QStringList{"same.txt"} << IMG_FILE;
        QTest::newRow("source: folder") << false << QStringList{"docs"} << IMG_FOLDER;
        QTest::newRow("source: file in a folder") << false << QStringList{"docs", "sub", "c.txt"} << IMG_FILE;
        QTest::newRow("snapshot: changed file") << true << QStringList{"a.txt"} << IMG_COPY;
        QTest::newRow("snapshot: same file") << true << QStringList{"same.txt"} << IMG_FILE;
        QTest::newRow("snapshot: vanished folder") << true << QStringList{"old"} << IMG_DELETE;
        QTest::newRow("snapshot: file in a vanished folder") << true << QStringList{"old", "o.txt"} << IMG_FILE;
    }
    void theTreesShowTheComparisonsMarks()
    {
        QFETCH(bool, snapshot);
        QFETCH(QStringList, names);
        QFETCH(int, image);
        const CChangedTarget target;
        const auto dialog = Compared(target);
        QTreeView* tree = ShowTree(*dialog, snapshot);
        QCOMPARE(ImageAt(tree, names), image);
        const QModelIndex item = Expand(tree, names);
        // QIcon has no comparison operator. Equal cache keys show that the view draws the very
        // icon of the image list that belongs to the expected image.
        QCOMPARE(item.data(Qt::DecorationRole).value<QIcon>().cacheKey(), dialog->m_ImageList.GetIcon(image).cacheKey());
    }

    void foldersAreFilledInTableOrderWhenExpanded()
    {
        const CChangedTarget target;
        const auto dialog = Compared(target);
        QTreeView* tree = ShowTree(*dialog, true);
        // Finding docs does not expand it, so the next two checks see the folder unfilled: it has
        // no rows yet but already reports children, which gives it an expander.
        const QModelIndex docs = Expand(tree, {"docs"});
        QCOMPARE(tree->model()->rowCount(docs), 0);  // nothing below the top level until expanded
        QVERIFY(tree->model()->hasChildren(docs));
        QCOMPARE(Children(tree, {"docs"}), (QStringList{"b.txt", "sub"}));
        // Collapsing and expanding again changes nothing.
        tree->collapse(docs);
        tree->expand(docs);
        QCOMPARE(Children(tree, {"docs"}), (QStringList{"b.txt", "sub"}));
        // An empty folder loses its expander.
        QCOMPARE(Children(tree, {"empty"}), QStringList());
        QVERIFY(!tree->model()->hasChildren(Expand(tree, {"empty"})));
    }

    void foldersWithBogusFirstChildrenShowNothing_data()
    {
        QTest::addColumn<int>("firstChild");  // -2: the first entry of another folder
        QTest::newRow("never listed") << -1;
        QTest::newRow("the table's end") << 1000000;
        QTest::newRow("another folder's entries") << -2;
    }
    void foldersWithBogusFirstChildrenShowNothing()
    {
        QFETCH(int, firstChild);
        const CChangedTarget target;
        // The snapshot file as a damaged writer left it: docs points elsewhere.
        JobFixture snapshot;
        // The damaged file is made with the real load and save: the table is read, one field is
        // changed and the result is written over the fixture's snapshot, so the file differs from
        // a good one in that link alone.
        RunJob(snapshot, OP_LOAD_SNAPSHOT, target.m_strSnapshotFile);
        CItemTable& table = snapshot.state.m_SnapshotItems;
        int docs = -1;
        int sub = -1;
        for (int i = 0; i < table.GetSize(); ++i) {
            if (table[i].GetName() == CString(u"docs"))
                docs = i;
            if (table[i].GetName() == CString(u"sub"))
                sub = i;
        }
        QVERIFY(docs >= 0 && sub >= 0);
        // The table's size is not known when the data rows are built, so 1000000 is a placeholder
        // replaced here by the first index past the end.
        if (firstChild == 1000000)
            firstChild = table.GetSize();
        // For -2 docs gets the first child of sub, the entry c.txt. That index is within the
        // table, so a check of the range alone would not reject it; the entry belongs to another
        // folder. The value -1 is stored as it is.
        table[docs].m_nFirstChild = firstChild == -2 ? table[sub].m_nFirstChild : firstChild;
        RunJob(snapshot, OP_SAVE_SNAPSHOT, target.m_strSnapshotFile);
        // Were the save to fail unnoticed, the window could open the undamaged file and the test
        // would prove nothing.
        QCOMPARE(snapshot.state.m_SnapshotFile.m_nError, 0);
        const auto dialog = Compared(target);
        ShowTree(*dialog, true);
        QCOMPARE(Children(dialog->m_SnapshotTree, {"docs"}), QStringList());
        // The damage to docs must not spread: old still lists its file.
        QCOMPARE(Children(dialog->m_SnapshotTree, {"old"}), QStringList{"o.txt"});
    }

    void theChangesList()
    {
        const CChangedTarget target;
        const auto dialog = Compared(target);
        const QStringList rows = ChangesRows(*dialog);
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows[0], QString("Необходимо скопировать: 2"));
        // The two paths are compared as a set, so the test does not depend on the order in which
        // the files to copy are listed.
        QCOMPARE((QSet<QString>{rows[1], rows[2]}), (QSet<QString>{target.Path("a.txt"), target.Path("new.txt")}));
        QCOMPARE(rows[3], Separator());
        QCOMPARE(rows[4], QString("Необходимо удалить: 1"));
        // The vanished folder takes one row; o.txt inside it is neither listed nor counted.
        QCOMPARE(rows[5], target.Path("old"));
        const QAbstractItemModel* model = dialog->m_ChangesList->model();
        // The headings have the information image here, although the log shows the same two texts
        // with the copy and delete images.
        const int images[] = {IMG_INFO, IMG_COPY, IMG_COPY, IMG_NONE, IMG_INFO, IMG_DELETE};
        for (int row = 0; row < 6; ++row)
            QCOMPARE(model->index(row, 0).data(ROLE_IMAGE).toInt(), images[row]);
    }

    // A line wider than the list's one column is cut short on screen; its
    // whole text (a path and the system's reason, say) stays readable as the row's tip.
    void aPathCutShortShowsItsWholeTextAsItsTip()
    {
        TempTree tree;
        tree.Folder("target");
        const CString file = MakeSnapshotFile(tree, "target", "work.fsi");
        // With ".txt" the name has 204 characters, within the usual limit of 255 for a file name
        // but too wide for the column of 650 pixels.
        const std::string longName(200, 'x');
        tree.File("target/" + longName + ".txt", "new");
        const auto dialog = OpenMainWindow(QuotedCommandLine(file));
        QVERIFY(WaitForJobEnd(*dialog));

        const QString path = ToQString(tree.Text("target/" + longName + ".txt"));
        // Row 0 is the heading, so row 1 is the single new file.
        const QModelIndex index = dialog->m_ChangesList->model()->index(1, 0);
        QCOMPARE(index.data().toString(), path);
        // This checks the premise: with a font narrow enough for the path to fit, the tip would
        // not be tested on a shortened line.
        QVERIFY(dialog->m_ChangesList->fontMetrics().horizontalAdvance(path) > dialog->m_ChangesList->columnWidth(0));
        QCOMPARE(index.data(Qt::ToolTipRole).toString(), path);
    }

    void aComparisonThatFoundNothingListsThreeRows()
    {
        // With false the folder matches its snapshot, so both headings show zero and no paths
        // stand between them and the separator.
        const CChangedTarget target(false);
        const auto dialog = Compared(target);
        QCOMPARE(ChangesRows(*dialog), (QStringList{"Необходимо скопировать: 0", Separator(), "Необходимо удалить: 0"}));
        const QList<LogLine> lines = LogLines(*dialog);
        QCOMPARE(lines.mid(lines.size() - 3), (QList<LogLine>{{"Измененных файлов: 0", IMG_INFO},
                                                              {"Необходимо скопировать: 0", IMG_COPY},
                                                              {"Необходимо удалить: 0", IMG_DELETE}}));
    }

    void theTreeCommandRebuildsTheSourceTree()
    {
        const CChangedTarget target;
        const auto dialog = Compared(target);
        QVERIFY(!IsShown(*dialog, IDC_TREE));
        // Expanding docs first gives the tree a state that a rebuild has to lose; otherwise the
        // checks at the end would hold without one.
        QCOMPARE(Children(ShowTree(*dialog, false), {"docs"}).size(), 2);
        // The command is sent directly because its control is hidden and a user could not click
        // it.
        dialog->OnCommand(IDC_TREE);
        QCoreApplication::processEvents();
        // The rebuild discards the old items, so docs is looked up again instead of keeping an
        // index from before.
        const QModelIndex docs = Expand(dialog->m_SourceTree, {"docs"});
        QVERIFY(!dialog->m_SourceTree->isExpanded(docs));
        QCOMPARE(dialog->m_SourceTree->model()->rowCount(docs), 0);
    }

    void aJobLetsGoOfTheTreeItRewrites()
    {
        const CChangedTarget target;
        const auto dialog = Compared(target);
        dialog->OnCommand(IDC_COMPARE);  // no event handled before the checks: the job's end waits
        // Until the comparison has ended neither tree reads the tables it marks.
        QCOMPARE(dialog->m_SourceTree->model()->rowCount(), 0);
        QCOMPARE(dialog->m_SnapshotTree->model()->rowCount(), 0);
        QVERIFY(!IsEnabled(*dialog, IDC_SOURCE_TREE));
        QVERIFY(WaitForJobEnd(*dialog));
        // Both trees are filled again once the comparison has ended. The snapshot's five are
        // a.txt, same.txt, docs, empty and old.
        QCOMPARE(dialog->m_SourceTree->model()->rowCount(), 5);  // a.txt, same.txt, new.txt, docs, empty
        QCOMPARE(dialog->m_SnapshotTree->model()->rowCount(), 5);
    }
};

QTEST_MAIN(TarvikViewsTest)
#include "TarvikViewsTest.moc"
