/*
 * Presents the log lines to Qt views as a table whose first column alone has content. AddLine
 * announces each new row, and a view then fetches its text and picture through data.
 */
#include "ui/dialog/LogModel.h"

#include "ui/dialog/QtText.h"

int CLogModel::AddLine(const CString& text, int image)
{
    const int line = GetLineCount();
    // The row is announced before the vector grows, as Qt requires; otherwise attached views lose
    // step with the model.
    beginInsertRows({}, line, line);
    m_lines.push_back({text, image});
    endInsertRows();
    return line;
}

// Rows have no children, so a tree view shows a flat list.
int CLogModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : GetLineCount(); }

// The text column and a narrow empty one, as the log was laid out.
int CLogModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant CLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() != 0)
        return {};
    const Line& line = m_lines[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return ToQString(line.m_strText);
    if (role == Qt::DecorationRole && line.m_nImage >= 0)
        return m_images.GetIcon(line.m_nImage);
    return {};
}

QVariant CLogModel::headerData(int, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("...");
    return {};
}
