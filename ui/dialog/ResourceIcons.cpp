#include "ui/dialog/ResourceIcons.h"

#include <QHash>

QIcon LoadResourceIcon(int id)
{
    // Widgets live on the window's thread only, and so does this cache.
    static QHash<int, QIcon> loaded;
    if (const auto it = loaded.constFind(id); it != loaded.constEnd())
        return *it;
    const QIcon icon(QStringLiteral(":/icons/%1.svg").arg(id));
    loaded.insert(id, icon);
    return icon;
}
