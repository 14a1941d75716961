#pragma once
// Conversions between the engine's texts and Qt's. Both are UTF-16, so a
// text crosses unchanged; a path chosen in a Qt dialog goes through the file
// name bytes, as the engine decodes them.

#include <QFile>
#include <QString>

#include "engine/platform/CString.h"

inline QString ToQString(const CString& text)
{
    return QString::fromUtf16(text.GetString(), text.GetLength());
}

inline CString FromQString(const QString& text)
{
    return CString(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

inline CString FromQtPath(const QString& path)
{
    return CString::FromFileName(QFile::encodeName(path).toStdString());
}
