/*
 * Installs up to two translators: Qt's Russian qtbase file, if it loads, and a small built-in
 * table. Qt asks the translator installed last first, so the table must be installed second to
 * come before the file. Both belong to the application object, which deletes them with itself.
 */
#include "app/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstring>

namespace {

// Asked before Qt's translation; answers only what that leaves out.
class CMissingQtTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        struct Text {
            const char* context;
            const char* english;
            const char16_t* russian;
        };
        // The "Тип" column of the folder chooser.
        static constexpr Text kTexts[] = {
            {"QAbstractFileIconProvider", "Folder", u"Папка"},
            {"QAbstractFileIconProvider", "Drive", u"Диск"},
            {"QAbstractFileIconProvider", "Shortcut", u"Ссылка"},
            {"QAbstractFileIconProvider", "Unknown", u"Неизвестно"},
        };
        // Qt may ask without a context or text, and strcmp must not be given a null pointer.
        if (!context || !sourceText)
            return {};
        for (const Text& text : kTexts)
            if (std::strcmp(context, text.context) == 0 && std::strcmp(sourceText, text.english) == 0)
                return QString::fromUtf16(text.russian);
        // A null string means "not translated here", so Qt goes on to the next translator.
        return {};
    }

    // No translation file is loaded into this object, so the base class would call it empty.
    bool isEmpty() const override { return false; }
};

}  // namespace

void InstallQtTranslation(QCoreApplication& application)
{
    auto* translator = new QTranslator(&application);
    if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
    QCoreApplication::installTranslator(new CMissingQtTexts(&application));
}
