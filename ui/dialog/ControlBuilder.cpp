/*
 * Builds the Qt widget for one control of a dialog template. CreateControl has CreateWidget pick
 * the class by the control's kind, then applies what all kinds share: id, place, enabled state and
 * visibility. The style words of the template, asked for with Has, decide the details. The parent
 * owns each widget, and the views come without a model, which the window sets later.
 */
#include "ui/dialog/ControlBuilder.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

#include "ui/dialog/ResourceIcons.h"

namespace {

// List and tree controls are item views over models the window gives them.
QTreeView* CreateItemView(const ControlTemplate& control, QWidget* parent)
{
    // A list control is a QTreeView as well, which gives it columns and a header; the settings
    // below take away its expanding.
    auto* view = new QTreeView(parent);
    const bool tree = control.m_kind == ControlKind::TreeView;
    view->setHeaderHidden(tree || control.Has("noheader"));
    view->setRootIsDecorated(tree && control.Has("linesatroot"));
    view->setItemsExpandable(tree);
    // Lets the view take one row's height for all rows instead of asking the model about each one.
    view->setUniformRowHeights(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setIconSize(QSize(16, 16));
    if (!control.Has("border"))
        view->setFrameShape(QFrame::NoFrame);
    if (tree) {
        // A tree scrolls sideways instead of cutting long names.
        view->header()->setStretchLastSection(false);
        // The column grows with its contents and, with the stretch off, may become wider than the
        // view, which is what gives the scroll bar something to scroll.
        view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        view->setHorizontalScrollBarPolicy(control.Has("hscroll") ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    }
    return view;
}

QWidget* CreateGroupBox(const ControlTemplate& control, QWidget* parent)
{
    auto* box = new QGroupBox(control.m_strText, parent);
    // The title sits on the frame's top line, half a line below the control's top, as the template expects.
    box->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 0.5em; }"
                                      "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }"));
    return box;
}

QWidget* CreateEdit(const ControlTemplate& control, QWidget* parent)
{
    auto* edit = new QLineEdit(control.m_strText, parent);
    if (control.Has("readonly")) {
        edit->setReadOnly(true);
        // Drawn on the window's colour, so that nobody tries to type into it.
        QPalette palette = edit->palette();
        palette.setBrush(QPalette::Base, palette.brush(QPalette::Window));
        // The widget hands out its palette read-only, so a copy is changed and set back.
        edit->setPalette(palette);
    }
    return edit;
}

QWidget* CreatePushButton(const ControlTemplate& control, QWidget* parent)
{
    // A button with a picture gets no text here, even if its template has one.
    auto* button = new QPushButton(control.Has("picture") ? QString() : control.m_strText, parent);
    // Which button Enter presses is the dialog's decision (CDialog::PressDefaultButton).
    button->setAutoDefault(false);
    // Only marks the button: PressDefaultButton looks for this mark when no ordinary push button
    // has the focus.
    button->setDefault(control.Has("default"));
    return button;
}

QWidget* CreateRadioButton(const ControlTemplate& control, QWidget* parent)
{
    // A push-like radio button becomes a checkable push button. CDialog::BuildControls goes by the
    // template's kind, not the widget's class, so it still joins its radio group. Being checkable
    // also keeps PressDefaultButton from clicking it on Enter when it has the focus.
    if (!control.Has("pushlike"))
        return new QRadioButton(control.m_strText, parent);
    auto* button = new QPushButton(control.m_strText, parent);
    button->setCheckable(true);
    button->setAutoDefault(false);
    return button;
}

QWidget* CreateIcon(const ControlTemplate& control, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // An icon control shows the icon at its own size, from the control's corner.
    label->setPixmap(LoadResourceIcon(control.m_nIcon).pixmap(32, 32));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QWidget* CreateWidget(const ControlTemplate& control, QWidget* parent)
{
    switch (control.m_kind) {
    case ControlKind::GroupBox:
        return CreateGroupBox(control, parent);
    case ControlKind::Label: {
        auto* label = new QLabel(control.m_strText, parent);
        // By default a label guesses the format and would render text that looks like markup; the
        // paths and names put here must appear as written.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    case ControlKind::Icon:
        return CreateIcon(control, parent);
    case ControlKind::Edit:
        return CreateEdit(control, parent);
    case ControlKind::PushButton:
        return CreatePushButton(control, parent);
    case ControlKind::CheckBox:
        return new QCheckBox(control.m_strText, parent);
    case ControlKind::RadioButton:
        return CreateRadioButton(control, parent);
    case ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(parent);
        bar->setTextVisible(false);
        bar->setRange(0, 100);
        // A new bar stands below its minimum, meaning no progress yet; this puts it at the start
        // of the range.
        bar->setValue(0);
        return bar;
    }
    case ControlKind::ListView:
    case ControlKind::TreeView:
        return CreateItemView(control, parent);
    }
    return nullptr;
}

}  // namespace

QWidget* CreateControl(const ControlTemplate& control, const CDialogUnits& units, QWidget* parent)
{
    QWidget* widget = CreateWidget(control, parent);
    // Set for every control, also for those with id -1. The object name below is left out for -1,
    // which does not single out one control; id 1001 gives control1001.
    widget->setProperty("controlId", control.m_nId);
    if (control.m_nId != -1)
        widget->setObjectName(QStringLiteral("control%1").arg(control.m_nId));
    // The units come from the dialog's font, so CDialog::Build sets that font before any control
    // is made.
    widget->setGeometry(units.ToPixels(control.m_rect));
    widget->setEnabled(!control.Has("disabled"));
    // The dialog is still hidden while it is built: a control hidden here stays so when the dialog
    // is shown, and the others appear with it.
    widget->setHidden(control.Has("hidden"));
    return widget;
}
