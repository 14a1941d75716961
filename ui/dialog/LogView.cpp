#include "ui/dialog/LogView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Room for the text column beside the narrow empty one the log always had.
constexpr int kSecondColumnWidth = 20;

// A path has no blank to break at: it breaks anywhere when no word boundary fits.
void WrapText(QTextLayout& layout, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

// Draws each line's text in as many rows as the column needs; the style
// draws the rest (picture, selection, focus) as for any row.
class CWrappingDelegate final : public QStyledItemDelegate {
public:
    explicit CWrappingDelegate(QTreeView* view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize oneLine = QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem item = ItemOption(option, index);
        item.rect = QRect(0, 0, m_view->columnWidth(index.column()), oneLine.height());
        QTextLayout text(item.text, item.font);
        WrapText(text, TextRect(item).width());
        const int extra =
            std::max(0, static_cast<int>(std::ceil(text.boundingRect().height())) - item.fontMetrics.height());
        return {item.rect.width(), oneLine.height() + extra};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem item = ItemOption(option, index);
        const QRect textRect = TextRect(item);
        const QString text = item.text;
        item.text.clear();
        Style(item)->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

        QTextLayout layout(text, item.font);
        WrapText(layout, textRect.width());
        const qreal top = textRect.top() + std::max(0.0, (textRect.height() - layout.boundingRect().height()) / 2);
        const bool selected = item.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = item.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        painter->save();
        painter->setPen(item.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        layout.draw(painter, QPointF(textRect.left(), top));
        painter->restore();
    }

private:
    QStyleOptionViewItem ItemOption(const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        return item;
    }

    static QStyle* Style(const QStyleOptionViewItem& item)
    {
        return item.widget ? item.widget->style() : QApplication::style();
    }

    // Where the style puts a row's text, less the margin it keeps inside.
    static QRect TextRect(const QStyleOptionViewItem& item)
    {
        QStyle* style = Style(item);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &item, item.widget) + 1;
        return style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget).adjusted(margin, 0, -margin, 0);
    }

    QTreeView* m_view;
};

// Keeps the view at its end as lines come, from the moment the user is
// there, and leaves it where the user scrolled to read. It acts once the
// view has laid the new rows out, when the scroll bar's range grows.
void FollowTheEnd(QTreeView* view)
{
    QScrollBar* bar = view->verticalScrollBar();
    auto atEnd = std::make_shared<bool>(true);
    QObject::connect(bar, &QScrollBar::valueChanged, view, [bar, atEnd](int value) { *atEnd = value == bar->maximum(); });
    QObject::connect(bar, &QScrollBar::rangeChanged, view, [bar, atEnd](int, int maximum) {
        if (*atEnd)
            bar->setValue(maximum);
    });
}

// The list's own Ctrl+C copies the current row alone: the selection's goes first.
class CCopyKey final : public QObject {
public:
    CCopyKey(QAction* copy, QObject* parent) : QObject(parent), m_copy(copy) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy))
            return QObject::eventFilter(watched, event);
        m_copy->trigger();
        return true;
    }

private:
    QAction* m_copy;
};

void AddCopyAction(QTreeView* view)
{
    auto* copy = new QAction(QStringLiteral("Копировать"), view);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    copy->setEnabled(false);
    QObject::connect(copy, &QAction::triggered, view,
                     [view] { QGuiApplication::clipboard()->setText(SelectedLinesText(*view)); });
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, copy,
                     [view, copy] { copy->setEnabled(view->selectionModel()->hasSelection()); });
    view->installEventFilter(new CCopyKey(copy, view));
    view->addAction(copy);
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
}

}  // namespace

void SetUpLogView(QTreeView* view, QAbstractItemModel* model)
{
    view->setModel(model);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setUniformRowHeights(false);
    view->setWordWrap(true);
    view->setItemDelegateForColumn(0, new CWrappingDelegate(view));
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView* header = view->header();
    header->setMinimumSectionSize(0);  // the style's minimum would widen the second column
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->resizeSection(1, kSecondColumnWidth);
    // The rows' heights follow the text column's width (it narrows when the scroll bar comes).
    QObject::connect(header, &QHeaderView::sectionResized, view,
                     [view](int section) {
                         if (section == 0)
                             view->doItemsLayout();
                     },
                     Qt::QueuedConnection);
    FollowTheEnd(view);
    AddCopyAction(view);
}

QString SelectedLinesText(const QTreeView& view)
{
    QModelIndexList rows = view.selectionModel()->selectedRows(0);
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& row : rows)
        lines << row.data(Qt::DisplayRole).toString();
    return lines.join(u'\n');
}
