/*
 * Installs the Qt translation once for the whole run and checks that the texts of the standard
 * buttons come out in Russian.
 */
#include <QTest>

#include "app/QtTranslation.h"

class QtTranslationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallQtTranslation(*QCoreApplication::instance()); }

    void standardButtonsReadRussian_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("russian");
        // The ampersand marks the access key and is part of the text looked up, so it must be
        // given.
        QTest::newRow("yes") << "&Yes" << "&Да";
        QTest::newRow("no") << "&No" << "&Нет";
        QTest::newRow("cancel") << "Cancel" << "Отмена";
    }

    void standardButtonsReadRussian()
    {
        QFETCH(QString, english);
        QFETCH(QString, russian);

        // The context in which Qt names its standard buttons.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", english.toUtf8().constData()), russian);
    }
};

QTEST_GUILESS_MAIN(QtTranslationTest)
#include "QtTranslationTest.moc"
