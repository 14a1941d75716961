#pragma once
// Qt's own texts (the standard buttons' "Да", "Нет", "Отмена") in Russian,
// whatever the desktop's language, like the program's own texts. Without
// Qt's translation files they stay English.

class QCoreApplication;

void InstallQtTranslation(QCoreApplication& application);
