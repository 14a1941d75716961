/*
 * Sets up Qt's file dialog for folders and, where allowed, lets a typed name stand for a folder
 * that does not exist yet. TypedNewFolder decides what counts as such a name; both the Open
 * button's state and accept rely on it, so they agree. accept keeps the result in m_strNewFolder,
 * which ChosenFolder prefers to Qt's own selection.
 */
#include "ui/dialog/FolderChooser.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>

CFolderChooser::CFolderChooser(QWidget* owner, const QString& title, const QString& startFolder, bool newFolderAllowed)
    : CChosenPathDialog(owner, title, startFolder), m_bNewFolderAllowed(newFolderAllowed)
{
    // The same chooser on every desktop: a platform's own dialog would not take a new folder's name.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly);
    setViewMode(QFileDialog::Detail);
    SizeColumnsToContent();
    if (m_bNewFolderAllowed)
        EnableChooseForNewFolder();
}

void CFolderChooser::SizeColumnsToContent()
{
    // These object names belong to Qt's own dialog; a widget that is not found is skipped and
    // keeps its default layout.
    if (auto* view = findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Must follow the call for all sections, which would otherwise undo the stretch of the
        // name column.
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    auto* places = findChild<QListView*>(QStringLiteral("sidebar"));
    auto* splitter = findChild<QSplitter*>(QStringLiteral("splitter"));
    if (places && splitter && splitter->count() == 2) {
        // With a size hint of 150 and a frame of 1 this is 150 + 2 + 4 = 156, which leaves 664 of
        // an 820 pixel width to the folder view.
        const int placesWidth = places->sizeHintForColumn(0) + 2 * places->frameWidth() + 4;
        resize(std::max(width(), 820), std::max(height(), 460));
        splitter->setSizes({placesWidth, width() - placesWidth});
    }
}

void CFolderChooser::EnableChooseForNewFolder()
{
    auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* choose = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
    if (!name || !choose)
        return;
    // After the dialog's own check, which takes only a folder that exists.
    connect(name, &QLineEdit::textChanged, choose, [this, choose] {
        // Only ever enables; for other text the state set by the dialog's own check stands.
        if (!TypedNewFolder().isEmpty())
            choose->setEnabled(true);
    });
}

QString CFolderChooser::TypedNewFolder() const
{
    const auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = name ? name->text().trimmed() : QString();
    if (typed.isEmpty())
        return {};
    // A relative name is taken below the folder on view, an absolute one as it is.
    const QString path = QFileInfo(directory(), typed).absoluteFilePath();
    if (QFileInfo::exists(path))
        return {};
    // The nearest folder above that is there must be a folder: the copy makes the rest.
    QFileInfo above(QFileInfo(path).absolutePath());
    // For /data/x/y where only /data exists, this climbs from /data/x to /data. If /data/x is a
    // file it stops there, and the name is refused.
    while (!above.exists() && !above.isRoot())
        above.setFile(above.absolutePath());
    return above.isDir() ? QDir::cleanPath(path) : QString();
}

void CFolderChooser::accept()
{
    if (m_bNewFolderAllowed) {
        // Set anew on each attempt, so an earlier name cannot outlive a later choice of an
        // existing folder.
        m_strNewFolder = TypedNewFolder();
        if (!m_strNewFolder.isEmpty()) {
            // Goes past QFileDialog's accept, which would refuse a folder that does not exist.
            QDialog::accept();
            return;
        }
    }
    CChosenPathDialog::accept();  // also takes a folder whose name is not UTF-8
}

QString CFolderChooser::ChosenFolder() const
{
    if (!m_strNewFolder.isEmpty())
        return m_strNewFolder;
    const QStringList chosen = selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.constFirst();
}
