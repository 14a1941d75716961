#include "app/TarvikApp.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/FileTypeRegistration.h"
#include "res/VersionInfo.h"
#include "app/StandInDlg.h"

namespace {

// Qt's own texts (the standard buttons' "Да", "Нет", "Отмена") in Russian,
// whatever the desktop's language: the program's own texts are Russian too.
void InstallQtTranslation(QCoreApplication& application)
{
    auto* translator = new QTranslator(&application);
    if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

}  // namespace

bool CTarvikApp::InitInstance()
{
    QCoreApplication::setApplicationVersion(QString::fromLatin1(TARVIK_FILE_VERSION));
    // Lets the desktop match the windows with the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("tarvik"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/131.svg")));
    InstallQtTranslation(*QCoreApplication::instance());
    RegisterFileType();

    CTarvikDlg dlg(m_strCommandLine);
    dlg.DoModal();
    return false;
}
