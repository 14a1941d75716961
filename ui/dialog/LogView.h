#pragma once
// The information log as the user reads it: it follows its end while the
// user is there and stays where the user scrolled up to read; a long line
// wraps instead of being cut; the selected lines can be copied (Ctrl+C, or
// "Копировать" in the list's menu).

#include <QAbstractItemModel>
#include <QString>
#include <QTreeView>

// Sets `view` up over `model`, whose column 0 holds the lines' texts.
void SetUpLogView(QTreeView* view, QAbstractItemModel* model);

// The texts of the selected lines in the log's order, one a line.
QString SelectedLinesText(const QTreeView& view);
