#include "app/TarvikApp.h"

#include <QApplication>
#include <QIcon>

#include "app/FileTypeRegistration.h"
#include "app/QtTranslation.h"
#include "res/VersionInfo.h"
#include "ui/TarvikDlg.h"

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
