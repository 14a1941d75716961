#pragma once
// Shared by the view tests: a folder compared with the snapshot taken of it
// before it changed, tables run through the real jobs, and look-ups of
// items by their text.

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "tests/support/TempTree.h"
#include "worker/Worker.h"

class CComparedFolder {
public:
    using Step = std::function<void(const TempTree&)>;

    // Builds the tree with `before`, scans it as the snapshot, alters it
    // with `change`, scans it as the source and compares.
    CComparedFolder(const Step& before, const Step& change);

    TempTree m_Tree;
    CWorker m_Worker;
};

// The sample used by the view tests. Snapshot: same.txt, changed.txt,
// gone/inner.txt, gone/sub/deep.txt, keep/a.txt, keep/empty/. Then
// changed.txt grows, new.txt, "n\xff" (not UTF-8) and keep/added.txt
// appear, and gone/ is removed.
std::unique_ptr<CComparedFolder> CompareSample();

// One plain colour per image index, so an icon tells which index it is.
QList<QIcon> ColouredIcons();
QRgb ColourOf(int image);
QRgb ShownColour(const QModelIndex& index);  // centre of the item's icon

QString Text(const CString& text);

// Runs one job of the worker to its final report; false when none came.
bool RunToEnd(CWorker& worker, int op, const CString& path);

// The item under `parent` whose text is `name`; invalid when there is none.
QModelIndex FindChild(const QAbstractItemModel& model, const QModelIndex& parent, const QString& name);
// The texts of the items under `parent`, in model order.
QStringList ChildTexts(const QAbstractItemModel& model, const QModelIndex& parent);
