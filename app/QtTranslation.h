#pragma once
// Qt's own texts (the standard buttons' "Да", "Нет", "Отмена", the folder
// chooser) in Russian, whatever the desktop's language, like the program's
// own texts. Without Qt's translation files they stay English; what those
// files leave out (the kinds of entry the chooser names) the program gives.

class QCoreApplication;

void InstallQtTranslation(QCoreApplication& application);
