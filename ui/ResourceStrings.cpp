/*
 * Finds a text under its decimal id in the embedded JSON object, parsed anew on each call; a
 * missing file, unknown id or non-string value yields no text.
 */
#include "ui/ResourceStrings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "ui/QtText.h"

CString LoadResourceString(int id)
{
    QFile file(QStringLiteral(":/strings.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return FromQString(QJsonDocument::fromJson(file.readAll()).object().value(QString::number(id)).toString());
}
