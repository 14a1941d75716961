// The program's own answers to the prompts seam: Qt's message box, folder
// chooser and file dialog, answered here as a user would.

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "tests/support/TempTree.h"
#include "ui/dialog/FileDialog.h"
#include "ui/dialog/QtText.h"
#include "ui/dialog/UserPrompts.h"
#include "ui/dialog/WindowIds.h"

namespace {

// Runs `act` on the modal window that `ask` opens.
template <class Window, class Ask>
auto Answer(Ask ask, std::function<void(Window*)> act)
{
    // The timer is set before ask() because ask() blocks in the window's own event loop. A timer
    // of 0 fires inside that loop, when the window is already the active modal widget.
    bool found = false;
    QTimer::singleShot(0, [&] {
        // The cast gives null both when no modal window is open and when it is of another class;
        // either way act is not run and found stays false.
        auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
        found = window != nullptr;
        if (window)
            act(window);
    });
    const auto result = ask();
    if (!found)
        qWarning("the expected window did not open");
    return std::pair(found, result);
}

}  // namespace

// Qt Test runs the slots in the order they are declared, and this class depends on it:
// EndUserPrompts, called in the last slot, would leave the earlier ones without a window to
// answer.
class UserPromptsTest : public QObject {
    Q_OBJECT

private slots:
    // Before any dialog: where Qt would keep their history.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configHome.path())); }

    // The filter text is made of pairs, description and pattern, divided by bars and closed by a
    // double bar.
    void theFilterTextBecomesQtsNameFilters()
    {
        // A description that already ends with its pattern is not given it twice, while "Text"
        // with *.txt becomes "Text (*.txt)".
        QCOMPARE(NameFilters(u"Folder Scan Image (*.fsi)|*.fsi||"), QStringList{"Folder Scan Image (*.fsi)"});
        QCOMPARE(NameFilters(u"Text|*.txt|All|*.*||"), (QStringList{"Text (*.txt)", "All (*.*)"}));
        QVERIFY(NameFilters({}).isEmpty());
    }

    void aMessageBoxGivesTheButtonPressed_data()
    {
        QTest::addColumn<unsigned>("type");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("answer");
        // The icon flag shares one number with the button set, so the buttons must come out the
        // same with it there.
        QTest::newRow("yes") << (MB_YESNO | MB_ICONQUESTION) << int(QMessageBox::Yes) << IDYES;
        QTest::newRow("no") << (MB_YESNO | MB_ICONQUESTION) << int(QMessageBox::No) << IDNO;
        QTest::newRow("cancel") << MB_YESNOCANCEL << int(QMessageBox::Cancel) << IDCANCEL;
        QTest::newRow("ok") << (MB_OK | MB_ICONERROR) << int(QMessageBox::Ok) << IDOK;
    }
    void aMessageBoxGivesTheButtonPressed()
    {
        QFETCH(unsigned, type);
        QFETCH(int, button);
        QFETCH(int, answer);
        const auto [found, result] = Answer<QMessageBox>([&] { return MessageBox(u"Сохранить список?", type); },
                                                          [&](QMessageBox* box) {
                                                              // The call passes no caption, so the title must fall
                                                              // back to the program's name.
                                                              QCOMPARE(box->windowTitle(), ToQString(ProgramName()));
                                                              QCOMPARE(box->text(), QString("Сохранить список?"));
                                                              // Clicking the box's real button ends its modal
                                                              // loop, which lets the ask() in Answer return.
                                                              box->button(QMessageBox::StandardButton(button))->click();
                                                          });
        QVERIFY(found);
        QCOMPARE(result, answer);
    }

    void theFolderChooserOpensOnTheStartFolderAndGivesTheChosenOne()
    {
        TempTree tree;
        tree.Folder("start/inner");
        const auto [found, chosen] =
            Answer<QFileDialog>([&] { return UserPrompts().ChooseFolder(nullptr, u"Выбор директории", tree.Text("start"), false); },
                                [&](QFileDialog* dialog) {
                                    QCOMPARE(dialog->windowTitle(), QString("Выбор директории"));
                                    QCOMPARE(dialog->directory().absolutePath(), ToQString(tree.Text("start")));
                                    dialog->selectFile(ToQString(tree.Text("start/inner")));
                                    // QFileDialog::accept is protected and QDialog::accept is
                                    // public, hence the cast. The call is virtual, so
                                    // QFileDialog's own version still runs.
                                    static_cast<QDialog*>(dialog)->accept();  // as the dialog's own button does
                                });
        QVERIFY(found);
        QCOMPARE(ToQString(chosen), ToQString(tree.Text("start/inner")));

        // The same chooser without a start folder. A rejected dialog must give the empty text,
        // which is how callers tell a cancel from a choice.
        const auto [cancelledFound, cancelled] = Answer<QFileDialog>(
            [&] { return UserPrompts().ChooseFolder(nullptr, u"Выбор директории", {}, false); }, [](QFileDialog* dialog) { dialog->reject(); });
        QVERIFY(cancelledFound);
        QVERIFY(cancelled.IsEmpty());
    }

    void theSaveDialogAddsTheDefaultExtension()
    {
        TempTree tree;
        tree.Folder("out");
        // The name has no extension, so snap must come back as snap.fsi. Only the folder out
        // exists, so OFN_OVERWRITEPROMPT has no file to ask about.
        CFileDialog save(false, u"fsi", tree.Text("out/snap"), OFN_OVERWRITEPROMPT, u"Folder Scan Image (*.fsi)|*.fsi||");
        const auto [found, result] = Answer<QFileDialog>([&] { return save.DoModal(); },
                                                         [](QFileDialog* dialog) {
                                                             QCOMPARE(dialog->nameFilters(), QStringList{"Folder Scan Image (*.fsi)"});
                                                             static_cast<QDialog*>(dialog)->accept();  // as the dialog's own button does
                                                         });
        QVERIFY(found);
        QCOMPARE(result, IDOK);
        QCOMPARE(ToQString(save.GetPathName()), ToQString(tree.Text("out/snap.fsi")));
    }

    void aCancelledFileDialogGivesNoPath()
    {
        CFileDialog open(true, u"fsi", {}, OFN_HIDEREADONLY, u"Folder Scan Image (*.fsi)|*.fsi||");
        const auto [found, result] = Answer<QFileDialog>([&] { return open.DoModal(); }, [](QFileDialog* dialog) { dialog->reject(); });
        QVERIFY(found);
        // A cancel has to show in both places, the result and the path.
        QCOMPARE(result, IDCANCEL);
        QVERIFY(open.GetPathName().IsEmpty());
    }

    // Qt shows such a name with U+FFFD; the chooser gives the folder's real bytes.
    void aFolderWhoseNameIsNotUtf8CanBeChosen()
    {
        TempTree tree;
        // The byte E9 at the end of a name is not valid UTF-8.
        tree.Folder("start/caf\xe9");
        // The name as the dialog lists it, with the byte already lost; the chooser has to find its
        // way back from this text to the real folder.
        const QString shown = QFile::decodeName(QByteArray::fromStdString(tree.Path("start/caf\xe9")));
        const auto [found, chosen] =
            Answer<QFileDialog>([&] { return UserPrompts().ChooseFolder(nullptr, u"Выбор директории", tree.Text("start"), false); },
                                [&](QFileDialog* dialog) {
                                    dialog->selectFile(shown);
                                    static_cast<QDialog*>(dialog)->accept();
                                });
        QVERIFY(found);
        // Compared as bytes: decoded to QString, both sides would show U+FFFD and agree even if
        // the byte had been lost.
        QCOMPARE(chosen.ToFileName(), tree.Path("start/caf\xe9"));
    }

    // After the dialogs above: the program keeps no settings, nor do they for it.
    void theDialogsWriteNothingIntoTheUsersSettings()
    {
        // QFileDialog keeps its history in this file. The next check covers whatever else might
        // have been written.
        QVERIFY(!QFile::exists(m_configHome.path() + "/QtProject.conf"));
        QVERIFY(QDir(m_configHome.path()).isEmpty());
    }

    // Last: once the program is ending, it asks nothing for the rest of the process.
    void whenTheProgramEndsTheOpenQuestionClosesAndNoneFollows()
    {
        // No button is pressed here: EndUserPrompts is called from inside the box's own event loop
        // and must itself make the open MessageBox return.
        const auto [found, answer] = Answer<QMessageBox>([] { return MessageBox(u"Обновить снимок ?", MB_YESNO); },
                                                         [](QMessageBox*) { EndUserPrompts(); });
        QVERIFY(found);
        QCOMPARE(answer, IDNO);

        // The timer needs an event loop to fire: that of a window which a question opened after
        // all, or else the qWait below, by which time no modal window may be there.
        bool asked = false;
        QTimer::singleShot(0, [&] { asked = QApplication::activeModalWidget() != nullptr; });
        // Each type is answered with its most declining button: No for MB_YESNO, Cancel where
        // there is one, and OK when nothing else is offered.
        const struct {
            unsigned type;
            int answer;
        } kQuestions[] = {{MB_YESNO, IDNO}, {MB_YESNOCANCEL, IDCANCEL}, {MB_OKCANCEL, IDCANCEL}, {MB_OK, IDOK}};
        for (const auto& question : kQuestions)
            QCOMPARE(MessageBox(u"?", question.type), question.answer);
        QVERIFY(UserPrompts().ChooseFolder(nullptr, u"Выбор директории", {}, false).IsEmpty());
        QVERIFY(UserPrompts().ChooseFile(nullptr, FileChoice{}).IsEmpty());
        // Gives the timer its turn. Without this wait asked would stay false without having been
        // tested, and the timer would still be pending when the local it refers to is gone.
        QTest::qWait(20);
        QVERIFY(!asked);
    }

private:
    // Starts out empty, which the check of the settings relies on, and is removed together with
    // the test object.
    QTemporaryDir m_configHome;
};

// QTEST_MAIN creates the QApplication that widgets need. The .moc is included below because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(UserPromptsTest)
#include "UserPromptsTest.moc"
