/*
 * Checks the tree that CItemTreeModel shows over a CItemTable, where entries name their parent and
 * a folder its first child by index. A folder's children are to be fetched when it is expanded,
 * and a first child that does not belong to the folder is to leave it empty. The tables are
 * written by hand, scanned from a temporary tree, or taken from one sample comparison that
 * initTestCase makes for the slots after it. CTreeView joins the model to a shown view, and the
 * tests walk it by name and compare names, images and drawn pixels.
 */
#include <QAbstractItemModelTester>
#include <QImage>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>
#include <memory>

#include "tests/compare/TableBuilder.h"
#include "tests/ui/views/ViewFixture.h"
#include "ui/views/ImageIndex.h"
#include "ui/views/ItemTreeModel.h"

// addColumn and QFETCH carry their values by meta type, so the vector needs one to be a column of
// test data.
Q_DECLARE_METATYPE(std::vector<CAttributes>)

namespace {

// Keeps the order of the entries: the position in the vector is the index that parent and
// first-child numbers refer to.
CItemTable TableOf(const std::vector<CAttributes>& entries)
{
    CItemTable table;
    for (const CAttributes& entry : entries)
        table.Add(entry);
    return table;
}

// A tree view over a model.
struct CTreeView {
    explicit CTreeView(const CItemTable* table)
    {
        model.SetTable(table);
        model.SetIcons(ColouredIcons());
        view.setModel(&model);
        view.resize(300, 400);
        // A hidden view only notes an expansion; a shown one fetches.
        view.show();
        // Only noted here, since a QVERIFY in a constructor could not end the test; a test that
        // reads pixels checks it itself.
        exposed = QTest::qWaitForWindowExposed(&view);
    }
    // Follows the names from the top level, expanding each folder on the way.
    QModelIndex Open(const QStringList& names)
    {
        // The invalid index stands for the top level. For gone, sub, deep.txt the top level is
        // searched for gone, gone is expanded and searched for sub, then sub for deep.txt. The
        // last item found is not expanded.
        QModelIndex item;
        for (const QString& name : names) {
            view.expand(item);
            item = FindChild(model, item, name);
            // An invalid result tells the caller that some name on the way is missing.
            if (!item.isValid())
                return item;
        }
        return item;
    }

    // Declared before the view so that it is destroyed after it; the view refers to the model.
    CItemTreeModel model;
    QTreeView view;
    bool exposed = false;
};

// The pixels left of an item: where the view draws its expander.
QImage BranchArea(QTreeView& view, const QModelIndex& index)
{
    // The item's rectangle starts after the indentation, so everything from 0 to its left edge
    // belongs to the branch.
    const QRect item = view.visualRect(index);
    return view.viewport()->grab(QRect(0, item.top(), item.left(), item.height())).toImage();
}

}  // namespace

class ItemTreeModelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void marksAfterComparison_data();
    void marksAfterComparison();
    void entryImageRules_data();
    void entryImageRules();
    void itemsInTableOrder();
    void bogusFirstChild_data();
    void bogusFirstChild();
    void consistentWhenFullyFetched_data();
    void consistentWhenFullyFetched();
    void emptyFolderLosesExpander();
    void expandingAgainChangesNothing();
    void refillStartsClosed();

private:
    // Made once because it needs real folders and a full comparison. The tests reach it through a
    // const CWorker&, so none can spoil it for the next.
    std::unique_ptr<CComparedFolder> m_pCompared;
};

void ItemTreeModelTest::initTestCase() { m_pCompared = CompareSample(); }

void ItemTreeModelTest::marksAfterComparison_data()
{
    QTest::addColumn<bool>("snapshot");
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<int>("image");  // IMG_NONE: no such item
    QTest::newRow("source unchanged file") << false << QStringList{"same.txt"} << IMG_FILE;
    QTest::newRow("source changed file") << false << QStringList{"changed.txt"} << IMG_COPY;
    QTest::newRow("source new file") << false << QStringList{"new.txt"} << IMG_COPY;
    QTest::newRow("source new file, name not UTF-8") << false << QStringList{QString::fromUtf16(u"n\xdcff")} << IMG_COPY;
    // A new file does not mark the folder it lies in: keep stays a plain folder although
    // keep/added.txt is to be copied.
    QTest::newRow("source folder with a new file") << false << QStringList{"keep"} << IMG_FOLDER;
    QTest::newRow("source new file in a folder") << false << QStringList{"keep", "added.txt"} << IMG_COPY;
    QTest::newRow("source old file in a folder") << false << QStringList{"keep", "a.txt"} << IMG_FILE;
    QTest::newRow("source empty folder") << false << QStringList{"keep", "empty"} << IMG_FOLDER;
    QTest::newRow("source has no vanished folder") << false << QStringList{"gone"} << IMG_NONE;
    QTest::newRow("snapshot unchanged file") << true << QStringList{"same.txt"} << IMG_FILE;
    // A changed file is marked in both tables, while a new one exists only in the source.
    QTest::newRow("snapshot changed file") << true << QStringList{"changed.txt"} << IMG_COPY;
    QTest::newRow("snapshot has no new file") << true << QStringList{"new.txt"} << IMG_NONE;
    // Only the top of a vanished folder has the delete mark; the rows below expect plain images
    // for what lies inside it.
    QTest::newRow("snapshot vanished folder") << true << QStringList{"gone"} << IMG_DELETE;
    QTest::newRow("snapshot file in a vanished folder") << true << QStringList{"gone", "inner.txt"} << IMG_FILE;
    QTest::newRow("snapshot folder in a vanished folder") << true << QStringList{"gone", "sub"} << IMG_FOLDER;
    QTest::newRow("snapshot deep in a vanished folder") << true << QStringList{"gone", "sub", "deep.txt"} << IMG_FILE;
    QTest::newRow("snapshot folder kept") << true << QStringList{"keep"} << IMG_FOLDER;
}

void ItemTreeModelTest::marksAfterComparison()
{
    QFETCH(bool, snapshot);
    QFETCH(QStringList, path);
    QFETCH(int, image);
    const CWorker& worker = m_pCompared->m_Worker;
    CTreeView checked(snapshot ? &worker.State().m_SnapshotItems : &worker.State().m_SourceItems);
    const QModelIndex item = checked.Open(path);
    if (image == IMG_NONE) {
        QVERIFY(!item.isValid());
        // The item is rightly absent, so there is no image or name left to compare.
        return;
    }
    QVERIFY(item.isValid());
    QCOMPARE(item.data(ROLE_IMAGE).toInt(), image);
    QCOMPARE(ShownColour(item), ColourOf(image));
    // ROLE_ENTRY gives the index into the table, which ties the item found by name back to its own
    // entry.
    const int entry = item.data(ROLE_ENTRY).toInt();
    const CItemTable& table = snapshot ? worker.State().m_SnapshotItems : worker.State().m_SourceItems;
    QCOMPARE(item.data().toString(), Text(table[entry].GetName()));
}

void ItemTreeModelTest::entryImageRules_data()
{
    QTest::addColumn<uint>("attributes");
    QTest::addColumn<int>("vanished");
    QTest::addColumn<int>("changed");
    QTest::addColumn<int>("image");
    // The rows fix an order of precedence: vanished before changed, and changed before folder or
    // file. So 0x10 alone is a folder, with CHANGED_KIND it is to be copied, and an entry both
    // vanished and changed is to be deleted.
    QTest::newRow("file") << 0u << 0 << 0 << IMG_FILE;
    QTest::newRow("folder") << 0x10u << 0 << 0 << IMG_FOLDER;
    QTest::newRow("link") << 0x400u << 0 << 0 << IMG_FILE;
    QTest::newRow("changed file") << 0u << 0 << 1 << IMG_COPY;
    QTest::newRow("file of another kind") << 0u << 0 << int(CHANGED_KIND) << IMG_COPY;
    QTest::newRow("folder of another kind") << 0x10u << 0 << int(CHANGED_KIND) << IMG_COPY;
    QTest::newRow("vanished folder") << 0x10u << 1 << 0 << IMG_DELETE;
    QTest::newRow("vanished and changed") << 0u << 1 << 1 << IMG_DELETE;
}

void ItemTreeModelTest::entryImageRules()
{
    QFETCH(uint, attributes);
    QFETCH(int, vanished);
    QFETCH(int, changed);
    QFETCH(int, image);
    CAttributes entry;
    entry.m_dwAttributes = attributes;
    entry.m_bVanished = static_cast<uint8_t>(vanished);
    entry.m_bChanged = changed;
    QCOMPARE(GetEntryImage(entry), image);
}

// Names exactly as stored (one of them not UTF-8), in the order of the table.
void ItemTreeModelTest::itemsInTableOrder()
{
    TempTree tree;
    // Mixed case and a byte that is not UTF-8: a model that sorted or re-encoded the names would
    // show up here.
    for (const char* name : {"b", "A", "c\xff", "a"})
        tree.File(std::string("dir/") + name);
    tree.File("z.txt");
    CWorker worker;
    // Only names and order matter here, so the scan need not read the files' contents.
    worker.Options().m_bChecksums = false;
    QVERIFY(RunToEnd(worker, OP_SCAN_SOURCE, tree.RootText()));
    CTreeView checked(&worker.State().m_SourceItems);
    QStringList expected;
    const QModelIndex dir = checked.Open({"dir"});
    QVERIFY(dir.isValid());
    checked.view.expand(dir);
    const CItemTable& table = worker.State().m_SourceItems;
    const int folder = checked.model.EntryOf(dir);
    // A folder's children lie side by side, from m_nFirstChild to the first entry with another
    // parent or the end of the table. The expected order is read from the table itself, since the
    // scan decides it.
    for (int i = table[folder].m_nFirstChild; i < table.GetSize() && table[i].m_nParent == folder; ++i)
        expected << Text(table[i].GetName());
    // Guards against an empty loop, which would let two empty lists agree.
    QCOMPARE(expected.size(), 4);
    // The byte FF is kept as the lone surrogate DC00 + FF = DCFF, so no two names fall together.
    QVERIFY(expected.contains(QString::fromUtf16(u"c\xdcff")));
    QCOMPARE(ChildTexts(checked.model, dir), expected);
}

// Table: A (folder, first child under test), B (folder with b1, b2), f.
void ItemTreeModelTest::bogusFirstChild_data()
{
    QTest::addColumn<std::vector<CAttributes>>("entries");
    QTest::addColumn<QStringList>("topLevel");
    // The indexes are A 0, B 1, f 2, b1 3 and b2 4, so the size is 5 and B's first child, 3, is
    // right. Only A's number varies: 3 is b1, whose parent is B, and 0 is A itself, whose parent
    // is -1.
    auto table = [](int firstChildOfA) {
        return std::vector<CAttributes>{Raw("A", true, -1, firstChildOfA), Raw("B", true, -1, 3), Raw("f", false, -1, -1),
                                        Raw("b1", false, 1, -1), Raw("b2", false, 1, -1)};
    };
    const QStringList abf{"A", "B", "f"};
    QTest::newRow("never listed") << table(-1) << abf;
    QTest::newRow("negative") << table(-7) << abf;
    QTest::newRow("the table's size") << table(5) << abf;
    QTest::newRow("past the table") << table(1000) << abf;
    QTest::newRow("another folder's entries") << table(3) << abf;
    QTest::newRow("the top level") << table(0) << abf;
    // Here A is its own parent and first child, and f and B name it as their parent too. Following
    // these numbers blindly would nest A in itself without end; instead the three are expected at
    // the top level and A is empty.
    QTest::newRow("the folder itself, all parented to it")
        << std::vector<CAttributes>{Raw("A", true, 0, 0), Raw("f", false, 0, -1), Raw("B", true, 0, 3),
                                    Raw("b1", false, 2, -1), Raw("b2", false, 2, -1)}
        << QStringList{"A", "f", "B"};
}

void ItemTreeModelTest::bogusFirstChild()
{
    QFETCH(std::vector<CAttributes>, entries);
    QFETCH(QStringList, topLevel);
    const CItemTable table = TableOf(entries);
    CTreeView checked(&table);
    QCOMPARE(ChildTexts(checked.model, QModelIndex()), topLevel);
    const QModelIndex a = FindChild(checked.model, QModelIndex(), "A");
    // Before the first fetch the folder still claims children, because its entries have not been
    // looked at yet.
    QVERIFY(checked.model.hasChildren(a));
    checked.view.expand(a);
    // The fetch finds nothing that belongs to A, and the folder must remember this: no rows, no
    // expander and no second fetch.
    QCOMPARE(checked.model.rowCount(a), 0);
    QVERIFY(!checked.model.hasChildren(a));
    QVERIFY(!checked.model.canFetchMore(a));
    // A's bad number must not disturb its neighbour, whose children are fetched as usual.
    const QModelIndex b = FindChild(checked.model, QModelIndex(), "B");
    checked.view.expand(b);
    QCOMPARE(ChildTexts(checked.model, b), (QStringList{"b1", "b2"}));
}

// The tester fetches every folder and checks index, parent and row of every
// item against each other, and each change signal against the rows.
void ItemTreeModelTest::consistentWhenFullyFetched_data() { bogusFirstChild_data(); }

void ItemTreeModelTest::consistentWhenFullyFetched()
{
    QFETCH(std::vector<CAttributes>, entries);
    const CItemTable crafted = TableOf(entries);
    const CWorker& worker = m_pCompared->m_Worker;
    for (const CItemTable* table : {&crafted, &worker.State().m_SnapshotItems, &worker.State().m_SourceItems}) {
        CItemTreeModel model;
        model.SetTable(table);
        // The tester does its checks in its constructor, so nothing more is called on it. In
        // QtTest mode a broken rule fails the test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
}

void ItemTreeModelTest::emptyFolderLosesExpander()
{
    // The first child, 2, equals the size of the table, so the folder turns out empty when it is
    // fetched.
    const CItemTable table = TableOf({Raw("empty", true, -1, 2), Raw("file", false, -1, -1)});
    CTreeView checked(&table);
    QVERIFY(checked.exposed);
    const QModelIndex folder = checked.model.index(0, 0);
    const QModelIndex file = checked.model.index(1, 0);
    // The file never has an expander and stands at the same depth, so its branch area is the
    // picture of a row without one.
    QVERIFY(BranchArea(checked.view, folder) != BranchArea(checked.view, file));
    checked.view.expand(folder);
    QCOMPARE(BranchArea(checked.view, folder), BranchArea(checked.view, file));
}

void ItemTreeModelTest::expandingAgainChangesNothing()
{
    CTableBuilder builder;
    const int dir = builder.Folder("dir");
    builder.File("one", dir);
    builder.File("two", dir);
    const CItemTable table = builder.Build();
    CTreeView checked(&table);
    // Set up after the top level is in place, so that it counts only the rows inserted for dir.
    QSignalSpy inserted(&checked.model, &QAbstractItemModel::rowsInserted);
    const QModelIndex folder = checked.model.index(0, 0);
    checked.view.expand(folder);
    checked.view.collapse(folder);
    checked.view.expand(folder);
    // Goes past the view and asks the model directly; for a folder already fetched this must add
    // nothing, or one and two would appear twice.
    checked.model.fetchMore(folder);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(ChildTexts(checked.model, folder), (QStringList{"one", "two"}));
}

void ItemTreeModelTest::refillStartsClosed()
{
    CTableBuilder builder;
    builder.File("inner", builder.Folder("dir"));
    const CItemTable table = builder.Build();
    CTreeView checked(&table);
    checked.view.expand(checked.model.index(0, 0));
    QCOMPARE(checked.model.rowCount(checked.model.index(0, 0)), 1);
    // Null is a valid table and means no rows at all.
    checked.model.SetTable(nullptr);
    QCOMPARE(checked.model.rowCount(), 0);
    QVERIFY(!checked.model.hasChildren());
    // The same table again, yet the fetch made before must be forgotten: dir has no rows until it
    // is opened anew.
    checked.model.SetTable(&table);
    QCOMPARE(checked.model.rowCount(checked.model.index(0, 0)), 0);
    QVERIFY(checked.model.canFetchMore(checked.model.index(0, 0)));
    const CItemTable empty;
    checked.model.SetTable(&empty);
    QCOMPARE(checked.model.rowCount(), 0);
}

QTEST_MAIN(ItemTreeModelTest)
#include "ItemTreeModelTest.moc"
