#include "ui/ResourceIcons.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QStyle>

namespace {

// Until a drawing of the program's own exists, the style's picture of the same meaning.
QStyle::StandardPixmap StandInFor(int id)
{
    switch (id) {
    case 133: return QStyle::SP_FileDialogContentsView;  // copy
    case 134: return QStyle::SP_DialogDiscardButton;     // delete
    case 135: return QStyle::SP_DirIcon;                 // folder
    case 136: return QStyle::SP_MessageBoxInformation;   // information
    case 137: return QStyle::SP_FileIcon;                // file
    case 138: return QStyle::SP_MediaStop;               // stop
    case 139: return QStyle::SP_MediaPause;              // pause
    case 140: return QStyle::SP_MediaPlay;               // continue
    case 142: return QStyle::SP_MessageBoxWarning;       // warning
    case 143: return QStyle::SP_MessageBoxCritical;      // error
    default: return QStyle::SP_ComputerIcon;             // the application
    }
}

}  // namespace

QIcon LoadResourceIcon(int id)
{
    // Widgets live on the window's thread only, and so does this cache.
    static QHash<int, QIcon> loaded;
    if (const auto it = loaded.constFind(id); it != loaded.constEnd())
        return *it;
    const QString path = QStringLiteral(":/icons/%1.svg").arg(id);
    const QIcon icon = QFile::exists(path) ? QIcon(path) : QApplication::style()->standardIcon(StandInFor(id));
    loaded.insert(id, icon);
    return icon;
}
