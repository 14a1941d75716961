#include <QtTest>
#include <chrono>

#include "engine/Reports.h"
#include "tests/support/RecordingTarget.h"
#include "tests/ui/views/ViewFixture.h"
#include "ui/views/ImageIndex.h"
#include "ui/views/ResultModels.h"

namespace {

// What a paint reads: every item shown, its text and its image.
void ReadAll(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex())
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex item = model.index(row, 0, parent);
        (void)item.data().toString();
        (void)item.data(ROLE_IMAGE).toInt();
        ReadAll(model, item);
    }
}

void ExpandAll(QAbstractItemModel& model, const QModelIndex& parent = QModelIndex())
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex item = model.index(row, 0, parent);
        model.fetchMore(item);
        ExpandAll(model, item);
    }
}

}  // namespace

class ResultModelsTest : public QObject {
    Q_OBJECT

private slots:
    void fills();
    void startJob_data();
    void startJob();
};

// Each fill shows its own side of the sample: the source's entries, the
// snapshot's (with the vanished folder), the changes between them.
void ResultModelsTest::fills()
{
    const auto compared = CompareSample();
    CResultModels models(compared->m_Worker);
    QCOMPARE(models.m_SourceTree.rowCount() + models.m_SnapshotTree.rowCount() + models.m_ChangesList.rowCount(), 0);
    models.FillSourceTree();
    models.FillSnapshotTree();
    models.FillChangesList();
    QStringList source = ChildTexts(models.m_SourceTree, QModelIndex());
    source.sort();
    QCOMPARE(source, (QStringList{"changed.txt", "keep", "new.txt", QString::fromUtf16(u"n\xdcff"), "same.txt"}));
    QStringList snapshot = ChildTexts(models.m_SnapshotTree, QModelIndex());
    snapshot.sort();
    QCOMPARE(snapshot, (QStringList{"changed.txt", "gone", "keep", "same.txt"}));
    const CChangesListModel& changes = models.m_ChangesList;
    QCOMPARE(changes.rowCount(), 8);  // a heading, four files, the separator, a heading, one folder
    QCOMPARE(changes.RowText(0), QStringLiteral("Необходимо скопировать: 4"));
    QCOMPARE(changes.RowText(6), QStringLiteral("Необходимо удалить: 1"));
    QCOMPARE(changes.RowText(7), Text(compared->m_Tree.RootText()) + "/gone");
}

// Each job runs while the views go on reading what they show, as paints
// would: under the thread sanitizer a tree left over a table that the job
// writes is a race, and a table that the job empties is a read of freed
// memory under the address sanitizer.
void ResultModelsTest::startJob_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<bool>("keepsSnapshot");
    QTest::addColumn<bool>("keepsSource");
    QTest::newRow("load") << OP_LOAD_SNAPSHOT << false << true;
    QTest::newRow("snapshot scan") << OP_SCAN_SNAPSHOT << false << true;
    QTest::newRow("source scan") << OP_SCAN_SOURCE << true << false;
    QTest::newRow("comparison") << OP_COMPARE << false << false;
    QTest::newRow("save of the snapshot") << OP_SAVE_SNAPSHOT << true << true;
    QTest::newRow("save of the source") << OP_SAVE_SOURCE << true << true;
    QTest::newRow("copy") << OP_COPY << true << true;
}

void ResultModelsTest::startJob()
{
    QFETCH(int, op);
    QFETCH(bool, keepsSnapshot);
    QFETCH(bool, keepsSource);
    const auto compared = CompareSample();
    CWorker& worker = compared->m_Worker;
    TempTree files;
    const CString snapshotFile = files.Text("snapshot.fsi");
    QVERIFY(RunToEnd(worker, OP_SAVE_SNAPSHOT, snapshotFile));
    const CString path = op == OP_LOAD_SNAPSHOT                              ? snapshotFile
                         : op == OP_SCAN_SNAPSHOT || op == OP_SCAN_SOURCE ? compared->m_Tree.RootText()
                         : op == OP_COPY                                  ? files.Text("")
                         : op == OP_COMPARE                               ? CString()
                                                                          : files.Text("saved.fsi");

    CResultModels models(worker);
    models.FillSourceTree();
    models.FillSnapshotTree();
    models.FillChangesList();
    ExpandAll(models.m_SourceTree);
    ExpandAll(models.m_SnapshotTree);
    const int sourceRows = models.m_SourceTree.rowCount();
    const int snapshotRows = models.m_SnapshotTree.rowCount();
    const int changeRows = models.m_ChangesList.rowCount();
    CRecordingTarget target;
    models.StartJob(op, &target, path);
    QCOMPARE(models.m_SnapshotTree.rowCount(), keepsSnapshot ? snapshotRows : 0);
    QCOMPARE(models.m_SourceTree.rowCount(), keepsSource ? sourceRows : 0);
    QCOMPARE(models.m_ChangesList.rowCount(), changeRows);
    do {
        ReadAll(models.m_SourceTree);
        ReadAll(models.m_SnapshotTree);
        ReadAll(models.m_ChangesList);
    } while (!target.WaitForFinal(std::chrono::milliseconds(1)));
    worker.WaitForEnd();
}

QTEST_MAIN(ResultModelsTest)
#include "ResultModelsTest.moc"
