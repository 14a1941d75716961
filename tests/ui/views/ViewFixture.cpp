/*
 * Runs folder comparisons through the real worker and gives the view tests small look-ups on the
 * models that show them. CompareSample feeds two steps to CComparedFolder, whose constructor scans
 * the tree, alters it, scans it again and compares, each job waiting for the one before through
 * RunToEnd. The remaining helpers read items by text, or turn image indexes into plain colours and
 * read those colours back from an item's icon.
 */
#include "tests/ui/views/ViewFixture.h"

#include <QPixmap>
#include <stdexcept>

#include "engine/Reports.h"
#include "tests/support/RecordingTarget.h"
#include "ui/views/ImageIndex.h"

bool RunToEnd(CWorker& worker, int op, const CString& path)
{
    // RunJob hands back the job's reports in a list; the job counts as finished only if the last
    // one is WM_WORKER_COUNT with wParam -1. The empty check comes first because back() on an
    // empty vector is undefined.
    const std::vector<WorkerReport> reports = RunJob(worker, op, path);
    return !reports.empty() && reports.back().message == WM_WORKER_COUNT && reports.back().wParam == -1;
}

CComparedFolder::CComparedFolder(const Step& before, const Step& change)
{
    // Set before the first job, so both scans and the comparison run with the same option.
    m_Worker.Options().m_bChecksums = false;
    before(m_Tree);
    if (!RunToEnd(m_Worker, OP_SCAN_SNAPSHOT, m_Tree.RootText()))
        throw std::runtime_error("snapshot scan without a final report");
    change(m_Tree);
    // The || stops at the first failure, so no comparison starts over a source scan that did not
    // finish.
    if (!RunToEnd(m_Worker, OP_SCAN_SOURCE, m_Tree.RootText()) || !RunToEnd(m_Worker, OP_COMPARE, CString()))
        throw std::runtime_error("source scan or comparison without a final report");
}

QModelIndex FindChild(const QAbstractItemModel& model, const QModelIndex& parent, const QString& name)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex child = model.index(row, 0, parent);
        if (child.data().toString() == name)
            return child;
    }
    // Only direct children are searched, and of several with the same text the first row wins.
    return QModelIndex();
}

QStringList ChildTexts(const QAbstractItemModel& model, const QModelIndex& parent)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(parent); ++row)
        texts << model.index(row, 0, parent).data().toString();
    return texts;
}

std::unique_ptr<CComparedFolder> CompareSample()
{
    return std::make_unique<CComparedFolder>(
        [](const TempTree& tree) {
            tree.File("same.txt", "same");
            tree.File("changed.txt", "old");
            tree.File("gone/inner.txt", "inner");
            tree.File("gone/sub/deep.txt", "deep");
            tree.File("keep/a.txt", "a");
            tree.Folder("keep/empty");
        },
        [](const TempTree& tree) {
            tree.File("changed.txt", "a longer content");
            tree.File("new.txt", "new");
            tree.File("n\xff", "not UTF-8");
            tree.File("keep/added.txt", "added");
            tree.Remove("gone");
        });
}

// Hues must stay below 360, so this holds for indexes 0 to 7: index 3 gives hue 150, index 7 gives
// 350.
QRgb ColourOf(int image) { return QColor::fromHsv(image * 50, 255, 255).rgb(); }

QList<QIcon> ColouredIcons()
{
    QList<QIcon> icons;
    // The icons follow the index order without gaps, IMG_COPY first and IMG_ERROR last; a skipped
    // index would shift every later icon.
    for (int image = IMG_COPY; image <= IMG_ERROR; ++image) {
        QPixmap pixmap(16, 16);
        pixmap.fill(QColor(ColourOf(image)));
        icons << QIcon(pixmap);
    }
    return icons;
}

QRgb ShownColour(const QModelIndex& index)
{
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    // Zero is fully transparent, while ColourOf gives opaque colours, so an item without an icon
    // cannot be mistaken for one with an image.
    return icon.isNull() ? QRgb(0) : icon.pixmap(16, 16).toImage().pixel(8, 8);
}

QString Text(const CString& text) { return QString::fromUtf16(text.GetString(), text.GetLength()); }
