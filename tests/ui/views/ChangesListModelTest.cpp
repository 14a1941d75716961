/*
 * Checks the flat list that CChangesListModel builds from a finished comparison: a heading with
 * the number of files to copy, their paths, a separator, a heading with the number of items to
 * delete, and their paths. The model is filled from a CWorker, which has either compared real
 * folders or been given tables made by hand. The rows are then compared by text and image, and
 * finally by the icons a shown view would draw.
 */
#include <QAbstractItemModelTester>
#include <QTreeView>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "engine/Reports.h"
#include "tests/compare/TableBuilder.h"
#include "tests/ui/views/ViewFixture.h"
#include "ui/views/ChangesListModel.h"
#include "ui/views/ImageIndex.h"

namespace {

const QString SEPARATOR = QStringLiteral(
    "- - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - -");

struct Row {
    QString text;
    int image;
    friend bool operator==(const Row&, const Row&) = default;
};

QList<Row> RowsOf(const CChangesListModel& model)
{
    QList<Row> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        rows.push_back({index.data().toString(), index.data(ROLE_IMAGE).toInt()});
    }
    return rows;
}

}  // namespace

namespace QTest {
// QCOMPARE picks this up by the type and prints a differing row as its text and image number, for
// example "/r/a [3]". It has to be declared before the first comparison of rows.
template <>
char* toString(const Row& row)
{
    return toString(QStringLiteral("%1 [%2]").arg(row.text).arg(row.image));
}
}  // namespace QTest

class ChangesListModelTest : public QObject {
    Q_OBJECT

private slots:
    void rowsAfterComparison();
    void comparisonThatFoundNothing();
    void rowsOutliveTheTables();
    void pathsWhateverTheRoot_data();
    void pathsWhateverTheRoot();
    void iconsShown();
};

void ChangesListModelTest::rowsAfterComparison()
{
    const auto compared = CompareSample();
    const CWorker& worker = compared->m_Worker;
    CChangesListModel model;
    // Attached while the model is still empty, so that it also checks the signals sent by Fill.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    model.Fill(worker);
    const QList<Row> rows = RowsOf(model);
    const QString root = Text(compared->m_Tree.RootText());
    // The files to copy in the copy list's order, which the walk decides.
    QList<Row> copied = rows.mid(1, 4);
    // Rows 1 to 4 lie between the heading and the separator. Sorting compares UTF-16 units, so
    // /new.txt comes before the name with U+DCFF.
    std::sort(copied.begin(), copied.end(), [](const Row& a, const Row& b) { return a.text < b.text; });
    const QList<Row> expectedCopied{{root + "/changed.txt", IMG_COPY},
                                    {root + "/keep/added.txt", IMG_COPY},
                                    {root + "/new.txt", IMG_COPY},
                                    {root + QString::fromUtf16(u"/n\xdcff"), IMG_COPY}};
    QCOMPARE(copied, expectedCopied);
    // Checked before the rows are indexed: heading, 4 files, separator, heading and 1 folder make
    // 8.
    QCOMPARE(rows.size(), 8);
    QCOMPARE(rows[0], (Row{"Необходимо скопировать: 4", IMG_INFO}));
    QCOMPARE(rows[5], (Row{SEPARATOR, IMG_NONE}));
    QCOMPARE(rows[6], (Row{"Необходимо удалить: 1", IMG_INFO}));
    // The vanished folder has files and a folder inside it, yet it takes a single row.
    QCOMPARE(rows[7], (Row{root + "/gone", IMG_DELETE}));
}

void ChangesListModelTest::comparisonThatFoundNothing()
{
    const auto tree = [](const TempTree& t) {
        t.File("a.txt", "a");
        t.File("dir/b.txt", "b");
    };
    // The second function changes nothing in the tree, so there is nothing to copy or delete; both
    // headings and the separator must still be there.
    const CComparedFolder compared(tree, [](const TempTree&) {});
    CChangesListModel model;
    model.Fill(compared.m_Worker);
    QCOMPARE(RowsOf(model), (QList<Row>{{"Необходимо скопировать: 0", IMG_INFO},
                                         {SEPARATOR, IMG_NONE},
                                         {"Необходимо удалить: 0", IMG_INFO}}));
}

// The list keeps what the comparison found while later jobs rewrite or
// empty the tables its paths came from.
void ChangesListModelTest::rowsOutliveTheTables()
{
    auto compared = CompareSample();
    CWorker& worker = compared->m_Worker;
    CChangesListModel model;
    model.Fill(worker);
    const QList<Row> before = RowsOf(model);
    TempTree other;
    other.File("x");
    QVERIFY(RunToEnd(worker, OP_SCAN_SNAPSHOT, other.RootText()));
    const TempTree empty;
    QVERIFY(RunToEnd(worker, OP_SCAN_SOURCE, empty.RootText()));
    // Makes sure the table was really emptied; otherwise the comparison below would prove nothing.
    QCOMPARE(worker.State().m_SourceItems.GetSize(), 0);
    QCOMPARE(RowsOf(model), before);
}

// Each path exactly as recorded, whether or not it begins with the root of
// its table (the root of the file system is the empty text).
void ChangesListModelTest::pathsWhateverTheRoot_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("under the root") << "/r" << QStringList{"/r/a", "/r/dir/b"};
    QTest::newRow("the file system's root") << "" << QStringList{"/a", "/dir/b"};
    // These catch a root cut off by its length or its letters alone: /rr/b begins with the text /r
    // without lying under it, /r is the root itself, and / is shorter than the root.
    QTest::newRow("outside the root") << "/r" << QStringList{"/elsewhere/a", "/r", "/rr/b", "/", "/r/c"};
}

void ChangesListModelTest::pathsWhateverTheRoot()
{
    QFETCH(QString, root);
    QFETCH(QStringList, paths);
    CItemTable table;
    CIndexList list;
    for (const QString& path : paths)
        list.Add(table.Add(Raw("x", false, -1, -1, {.path = path.toStdString()})));
    // The same table and list serve both sides, so each path is expected twice, once to copy and
    // once to delete.
    WorkerState state;
    state.m_Source.m_strPath = state.m_Snapshot.m_strPath = CString::FromUtf8(root.toStdString());
    state.m_SourceItems = table;
    state.m_SnapshotItems = table;
    state.m_CopyList = list;
    state.m_DeleteList = list;
    const CWorker worker(std::move(state));
    CChangesListModel model;
    model.Fill(worker);
    // Two headings and the separator are the 3 extra rows.
    QCOMPARE(model.rowCount(), 2 * int(paths.size()) + 3);
    for (int k = 0; k < paths.size(); ++k) {
        // With 2 paths, rows 1 and 2 are the copies, 3 is the separator, 4 the second heading, and
        // the deletions start at row 2 + 3 = 5.
        QCOMPARE(model.RowText(1 + k), paths[k]);
        QCOMPARE(model.RowText(int(paths.size()) + 3 + k), paths[k]);
    }
}

void ChangesListModelTest::iconsShown()
{
    const auto compared = CompareSample();
    CChangesListModel model;
    model.Fill(compared->m_Worker);
    model.SetIcons(ColouredIcons());
    QTreeView view;
    view.setModel(&model);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    for (int row = 0; row < model.rowCount(); ++row) {
        const int image = model.RowImage(row);
        // A row with IMG_NONE must draw nothing, which reads as the fully transparent colour 0.
        QCOMPARE(ShownColour(model.index(row, 0)), image == IMG_NONE ? QRgb(0) : ColourOf(image));
    }
}

QTEST_MAIN(ChangesListModelTest)
#include "ChangesListModelTest.moc"
