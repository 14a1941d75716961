/*
 * Table model that keeps each line's text and the index of its picture in an image list owned
 * elsewhere. A line's number is its row and stays valid, since lines are not removed or reordered.
 */
#pragma once
// The lines of the information log: text and picture, only ever appended.

#include <QAbstractTableModel>
#include <vector>

#include "engine/platform/CString.h"
#include "ui/dialog/ImageList.h"

class CLogModel final : public QAbstractTableModel {
public:
    explicit CLogModel(const CImageList& images, QObject* parent = nullptr) : QAbstractTableModel(parent), m_images(images) {}

    // The new line's index.
    int AddLine(const CString& text, int image);
    int GetLineCount() const { return static_cast<int>(m_lines.size()); }
    // Throws std::out_of_range for a line that does not exist. The reference may dangle after the
    // next AddLine, which can move the lines.
    const CString& GetLineText(int line) const { return m_lines.at(static_cast<size_t>(line)).m_strText; }
    int GetLineImage(int line) const { return m_lines.at(static_cast<size_t>(line)).m_nImage; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Line {
        CString m_strText;
        int m_nImage;
    };
    // Not a copy: the list must outlive the model.
    const CImageList& m_images;
    std::vector<Line> m_lines;
};
