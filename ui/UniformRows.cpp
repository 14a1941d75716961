/*
 * Finds the view's class at run time, because each class has its own setter for uniform rows.
 */
#include "ui/UniformRows.h"

#include <QListView>
#include <QTreeView>

void UseUniformRows(QAbstractItemView& view)
{
    if (auto* list = qobject_cast<QListView*>(&view))
        list->setUniformItemSizes(true);
    else if (auto* tree = qobject_cast<QTreeView*>(&view))
        tree->setUniformRowHeights(true);
}
