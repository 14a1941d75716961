#pragma once
// A view of a million rows has to take one row's size for all of them:
// otherwise a list view asks every row for its size after each reset of its
// model (seconds for a million rows) and a tree view does so on scrolling.

class QAbstractItemView;

// Sets uniform item sizes on a list view, uniform row heights on a tree
// view; other views are left as they are.
void UseUniformRows(QAbstractItemView& view);
