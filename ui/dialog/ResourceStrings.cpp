/*
 * Looks a text up by its id in a JSON table among the program's resources, reading and parsing it
 * on each call.
 */
#include "ui/dialog/ResourceStrings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "ui/dialog/QtText.h"

CString LoadResourceString(int id)
{
    // A table that cannot be opened, a missing id and a value that is not a string all give the
    // empty text.
    QFile file(QStringLiteral(":/strings.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return FromQString(QJsonDocument::fromJson(file.readAll()).object().value(QString::number(id)).toString());
}
