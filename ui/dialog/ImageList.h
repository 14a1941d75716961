#pragma once
// A list of small pictures shared by several views; a picture is referred to
// by its index, -1 for none.

#include <QIcon>
#include <QSize>
#include <vector>

class CImageList {
public:
    void Create(int cx, int cy) { m_size = QSize(cx, cy); m_icons.clear(); }
    int Add(const QIcon& icon)
    {
        m_icons.push_back(icon);
        return static_cast<int>(m_icons.size()) - 1;
    }
    int GetImageCount() const { return static_cast<int>(m_icons.size()); }
    QSize GetIconSize() const { return m_size; }
    // The null icon for -1 or an index outside the list.
    QIcon GetIcon(int index) const
    {
        return index >= 0 && index < GetImageCount() ? m_icons[static_cast<size_t>(index)] : QIcon();
    }

private:
    QSize m_size{16, 16};
    std::vector<QIcon> m_icons;
};
