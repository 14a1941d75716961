// The folder chooser as the program shows it, with its Russian texts:
// every column reads Russian and is as wide as what it shows, and only a
// chooser that allows it takes the name of a folder still to be made.

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>

#include "app/QtTranslation.h"
#include "tests/support/TempTree.h"
#include "tests/ui/windows/WindowTestSupport.h"
#include "ui/dialog/FolderChooser.h"
#include "ui/dialog/QtText.h"
#include "ui/dialog/UserPrompts.h"

namespace {

// Asks for a folder in `start` and runs `act` on the chooser once it lists the folder's entries.
CString Choose(const TempTree& tree, bool newFolderAllowed, const std::function<void(CFolderChooser&)>& act)
{
    bool acted = false;
    QTimer::singleShot(0, [&] {
        auto* chooser = dynamic_cast<CFolderChooser*>(QApplication::activeModalWidget());
        QVERIFY(chooser);
        auto* view = chooser->findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(view);
        QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 1);
        act(*chooser);
        acted = true;
        if (chooser->isVisible())
            chooser->reject();
    });
    const CString chosen = UserPrompts().ChooseFolder(nullptr, u"Выбор директории", tree.Text("start"), newFolderAllowed);
    if (!acted)
        qWarning("the chooser did not open");
    return chosen;
}

QPushButton* ChooseButton(const CFolderChooser& chooser)
{
    return chooser.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Open);
}

void TypeName(CFolderChooser& chooser, const QString& name)
{
    // Set as a whole: Qt Test types Latin letters only.
    chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
}

}  // namespace

class FolderChooserTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The chooser keeps its state in the user's settings: not the developer's.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_config.Root()));
        InstallQtTranslation(*QCoreApplication::instance());
    }

    void itsColumnsReadRussianAndShowTheirContentWhole()
    {
        TempTree tree;
        tree.Folder("start/Документы");
        Choose(tree, false, [](CFolderChooser& chooser) {
            auto* view = chooser.findChild<QTreeView*>(QStringLiteral("treeView"));
            QCOMPARE(chooser.viewMode(), QFileDialog::Detail);
            QAbstractItemModel* model = view->model();
            QStringList headers;
            for (int column = 0; column < model->columnCount(); ++column)
                headers << model->headerData(column, Qt::Horizontal).toString();
            QCOMPARE(headers, (QStringList{"Имя", "Размер", "Тип", "Дата изменения"}));
            const QModelIndex folder = model->index(0, 0, view->rootIndex());
            QCOMPARE(folder.data().toString(), QString("Документы"));
            QCOMPARE(folder.siblingAtColumn(2).data().toString(), QString("Папка"));
            QVERIFY(!SaveScreenshot(chooser, QStringLiteral("folder-chooser")).isEmpty());
            for (int column = 1; column < model->columnCount(); ++column) {
                const int needed = std::max(static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column),
                                            view->header()->sectionSizeHint(column));
                QVERIFY2(view->columnWidth(column) >= needed,
                         qPrintable(headers[column] + QStringLiteral(": %1 of %2").arg(view->columnWidth(column)).arg(needed)));
            }
        });
    }

    void theCopysChooserTakesTheNameOfANewFolder()
    {
        TempTree tree;
        tree.Folder("start/Документы");
        const CString chosen = Choose(tree, true, [](CFolderChooser& chooser) {
            TypeName(chooser, QStringLiteral("Передача/2026"));
            QVERIFY(ChooseButton(chooser)->isEnabled());
            ChooseButton(chooser)->click();
        });
        QCOMPARE(ToQString(chosen), ToQString(tree.Text("start/Передача/2026")));
        QVERIFY(!tree.Exists("start/Передача"));  // made by the copy dialog's OK, not here
    }

    void otherChoosersTakeOnlyAFolderThatIsThere()
    {
        TempTree tree;
        tree.Folder("start/Документы");
        tree.File("start/file.txt", "x");
        const struct {
            bool newFolderAllowed;
            const char* name;
        } kNames[] = {{false, "Передача"}, {true, "file.txt/inner"}};
        for (const auto& name : kNames) {
            const CString chosen = Choose(tree, name.newFolderAllowed, [&](CFolderChooser& chooser) {
                TypeName(chooser, QString::fromUtf8(name.name));
                QVERIFY2(!ChooseButton(chooser)->isEnabled(), name.name);
            });
            QVERIFY(chosen.IsEmpty());
        }
        // An existing folder is chosen as before.
        const CString chosen = Choose(tree, true, [](CFolderChooser& chooser) {
            TypeName(chooser, QStringLiteral("Документы"));
            ChooseButton(chooser)->click();
        });
        QCOMPARE(ToQString(chosen), ToQString(tree.Text("start/Документы")));
    }

private:
    TempTree m_config;
};

QTEST_MAIN(FolderChooserTest)
#include "FolderChooserTest.moc"
