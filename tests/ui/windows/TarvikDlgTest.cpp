// The main window: its start state, the log, the stages, closing and the About box.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "tests/support/RecordingTarget.h"
#include "tests/support/TempTree.h"
#include "tests/ui/dialog/ScriptedPrompts.h"
#include "tests/ui/windows/WindowTestSupport.h"
#include "ui/dialog/ResourceIcons.h"
#include "ui/dialog/UserPrompts.h"
#include "ui/windows/LogLine.h"

namespace {

// Runs `check` on the modal window that `open` opens, then closes that window with Esc.
template <class Open, class Check>
void InModalWindow(Open open, Check check)
{
    // A failed QVERIFY inside the lambda returns only from the lambda. The flag stays false in
    // that case, and also when no modal window opened in time, so the check after open() reports
    // it to this function.
    bool checked = false;
    // Scheduled before open(), which doesn't return until the modal window is closed; the timer
    // fires inside that window's own event loop. The captures by reference hold because this
    // function is still waiting in open() then.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        QVERIFY(modal);
        check(modal);
        checked = true;
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    open();
    QVERIFY(checked);
}

}  // namespace

class TarvikDlgTest : public QObject {
    Q_OBJECT

private slots:
    // As --digest-threads on the command line; a value it would refuse is named and not used.
    void theDigestThreadsComeFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<unsigned>("threads");
        QTest::addColumn<bool>("warned");
        // A null QByteArray stands for a variable that is not set, while "" in the last row is one
        // set to nothing. The first is silent, the second is warned about.
        QTest::newRow("unset") << QByteArray() << 0u << false;
        QTest::newRow("one") << QByteArray("1") << 1u << false;
        QTest::newRow("the most") << QByteArray("256") << 256u << false;
        QTest::newRow("zero: one per processor") << QByteArray("0") << 0u << false;
        QTest::newRow("too many") << QByteArray("257") << 0u << true;
        QTest::newRow("not a number") << QByteArray("4 threads") << 0u << true;
        QTest::newRow("negative") << QByteArray("-2") << 0u << true;
        QTest::newRow("empty") << QByteArray("") << 0u << true;
    }
    void theDigestThreadsComeFromTheEnvironment()
    {
        QFETCH(QByteArray, value);
        QFETCH(unsigned, threads);
        QFETCH(bool, warned);
        // isNull, not isEmpty, because only this tells the "unset" row from the "empty" one.
        if (value.isNull())
            qunsetenv("TARVIK_DIGEST_THREADS");
        else
            qputenv("TARVIK_DIGEST_THREADS", value);
        const auto dialog = OpenMainWindow();
        // The count was read while the window was being made, so the variable can go now, before a
        // check that fails leaves the function and the next window finds it still set.
        qunsetenv("TARVIK_DIGEST_THREADS");
        QCOMPARE(dialog->m_Worker.Options().m_nDigestThreads, threads);
        const QStringList log = LogTexts(*dialog);
        // A count other than the default is named as a setting in force.
        QCOMPARE(log.size(), warned || threads != 0 ? 1 : 0);
        // The row "0" reaches neither branch: it is accepted, but equals the default, so the log
        // stays empty just as for "unset".
        if (warned)
            QVERIFY2(log.first().startsWith("TARVIK_DIGEST_THREADS=" + value + " - ожидается число от 0 до 256"),
                     qPrintable(log.first()));
        else if (threads != 0)
            QCOMPARE(log.first(), "Настройки: digest-threads=" + value);
    }

    // The settings file that tarvik-cli reads too: in force at the start, named
    // in one line; the environment's count over the file's; a file that
    // cannot be used is named and leaves the defaults.
    void theSettingsFileIsReadAtTheStart()
    {
        QTemporaryDir config;
        QDir(config.path()).mkpath("tarvik");
        // Kept as read, null when the variable was not set, so that the end of the test can either
        // remove it or put back its value.
        const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        const QString file = config.path() + "/tarvik/settings.conf";
        // The file is closed when the lambda returns, so its text is on disk before the next
        // window is opened to read it. Truncating keeps nothing of the longer text written before.
        const auto write = [&](const QByteArray& text) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(text);
        };
        write("[tarvik]\nexclude=node_modules/;*.tmp\nmodify-window=1\nignore-creation-time=true\ndigest-threads=3\n");
        {
            // Each window lives in its own block and is gone before the file or the environment
            // changes for the next one.
            const auto dialog = OpenMainWindow();
            QCOMPARE(dialog->m_Worker.Options().m_CompareOptions.m_nModifyWindow, 1u);
            QVERIFY(dialog->m_Worker.Options().m_CompareOptions.m_bIgnoreCreationTime);
            QCOMPARE(dialog->m_Worker.Options().m_nDigestThreads, 3u);
            // The pattern has no folder in it and still matches a file inside a/, so a bare name
            // pattern applies at any depth.
            QVERIFY(dialog->m_Worker.Options().m_Exclusions.Excludes(u"a/b.tmp", false));
            // The settings are listed in a fixed order, not the file's: modify-window stands
            // before ignore-creation-time in the file and after it in the log.
            QCOMPARE(LogTexts(*dialog), QStringList{"Настройки: exclude=node_modules/;*.tmp, ignore-creation-time=true, "
                                                    "modify-window=1, digest-threads=3 (" + file + ")"});
        }
        // The file still says 3, so the 5 read below can only come from the environment.
        qputenv("TARVIK_DIGEST_THREADS", "5");
        {
            const auto dialog = OpenMainWindow();
            QCOMPARE(dialog->m_Worker.Options().m_nDigestThreads, 5u);
        }
        qunsetenv("TARVIK_DIGEST_THREADS");
        // The first setting is valid and only the second is not. The exclusions must be empty all
        // the same: one bad value drops the whole file, not just its own line.
        write("[tarvik]\nexclude=x\nmodify-window=soon\n");
        {
            const auto dialog = OpenMainWindow();
            QCOMPARE(dialog->m_Worker.Options().m_CompareOptions.m_nModifyWindow, 0u);
            QVERIFY(dialog->m_Worker.Options().m_Exclusions.IsEmpty());
            const QStringList log = LogTexts(*dialog);
            QCOMPARE(log.size(), 1);
            QVERIFY2(log.first().startsWith("Файл настроек " + file + " не применён: modify-window"), qPrintable(log.first()));
            QCOMPARE(dialog->GetLog().GetLineImage(0), IMG_ERROR);
        }
        if (previous.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", previous);
    }

    void theWindowStartsReady()
    {
        const auto dialog = OpenMainWindow();
        QCOMPARE(dialog->windowTitle(), QString("Tarvik"));
        QCOMPARE(ToQString(ProgramName()), dialog->windowTitle());  // the message boxes' caption
        for (const int id : {IDC_NEW_SNAPSHOT, IDC_BROWSE_SOURCE, IDC_OPEN_SNAPSHOT, IDC_VIEW_INFO})
            QVERIFY2(IsEnabled(*dialog, id), qPrintable(QString::number(id)));
        // These need a table or a comparison's result, and a window opened without a command line
        // has neither.
        for (const int id : {IDC_COMPARE, IDC_SAVE, IDC_VIEW_SNAPSHOT, IDC_VIEW_SOURCE, IDC_VIEW_CHANGES})
            QVERIFY2(!IsEnabled(*dialog, id), qPrintable(QString::number(id)));
        for (const int id : {IDC_TREE, IDC_PROGRESS, IDC_PAUSE, IDC_STOP, IDC_CHANGES_LIST, IDC_SOURCE_TREE, IDC_SNAPSHOT_TREE})
            QVERIFY2(!IsShown(*dialog, id), qPrintable(QString::number(id)));
        QVERIFY(IsShown(*dialog, IDC_INFO_LIST));
        QCOMPARE(dialog->GetLog().GetLineCount(), 0);
        QVERIFY(dialog->GetItem<QAbstractButton>(IDC_VIEW_INFO)->isChecked());
        QVERIFY(dialog->GetItem<QAbstractButton>(IDC_CHECKSUMS)->isChecked());
        QVERIFY(dialog->m_Worker.Options().m_bChecksums);
        for (const int id : {IDC_SNAPSHOT_PATH, IDC_SOURCE_PATH, IDC_SNAPSHOT_OBJECTS, IDC_SOURCE_OBJECTS}) {
            const auto* edit = dialog->GetItem<QLineEdit>(id);
            QVERIFY(edit->isReadOnly());
            // Drawn as a field that takes no typing.
            QCOMPARE(edit->palette().color(QPalette::Base), dialog->palette().color(QPalette::Window));
        }
        QCOMPARE(ControlText(*dialog, IDC_SNAPSHOT_PATH), QString());
        QCOMPARE(ControlText(*dialog, IDC_SOURCE_PATH), QString());
        QCOMPARE(ControlText(*dialog, IDC_SNAPSHOT_OBJECTS), QString("0"));
        QCOMPARE(ControlText(*dialog, IDC_SOURCE_OBJECTS), QString("0"));
        QCOMPARE(dialog->m_Progress->maximum(), 1000);
        // Equal cache keys mean the very icon the resource loader gives out for this id, not just
        // one that looks alike.
        QCOMPARE(dialog->GetItem<QAbstractButton>(IDC_PAUSE)->icon().cacheKey(), LoadResourceIcon(IDI_PAUSE).cacheKey());
        QCOMPARE(dialog->GetItem<QAbstractButton>(IDC_STOP)->icon().cacheKey(), LoadResourceIcon(IDI_STOP).cacheKey());
        QCOMPARE(dialog->m_ImageList.GetImageCount(), 7);
        QCOMPARE(dialog->m_ImageList.GetIcon(IMG_WARNING).cacheKey(), LoadResourceIcon(IDI_WARNING).cacheKey());
        QCOMPARE(dialog->m_ImageList.GetIcon(IMG_FOLDER).cacheKey(), LoadResourceIcon(IDI_FOLDER).cacheKey());
    }

    void theSeparatorIsSixtyHyphensWithBlanksBetween()
    {
        const auto dialog = OpenMainWindow();
        // An empty text asks for the separator. It gets neither the time nor the image, although
        // both are passed here.
        const int line = dialog->AddLogLine({}, true, IMG_INFO);
        const QString text = ToQString(dialog->GetLog().GetLineText(line));
        // 60 hyphens and the 59 blanks between them make 119 characters, with no blank at the end.
        QCOMPARE(text.size(), 119);
        QCOMPARE(text, QString("- ").repeated(59) + "-");
        QCOMPARE(dialog->GetLog().GetLineImage(line), -1);
    }

    void aStatusLineBeginsWithTheTimeOfDay()
    {
        const auto dialog = OpenMainWindow();
        // The clock is read on both sides of the call, because the second may change in between;
        // the line may then begin with either stamp.
        const std::time_t before = std::time(nullptr);
        const int status = dialog->AddLogLine(u"Просмотр окончен", true, IMG_INFO);
        const std::time_t after = std::time(nullptr);
        // Passing false leaves out the time, so the text must come back exactly as given.
        const int summary = dialog->AddLogLine(u"Файлов: 3", false, -1);
        QCOMPARE(summary, status + 1);
        const QString line = ToQString(dialog->GetLog().GetLineText(status));
        const QRegularExpression form(QStringLiteral("^(\\d\\d):(\\d\\d):(\\d\\d) Просмотр окончен$"));
        const QRegularExpressionMatch match = form.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        QVERIFY(line.startsWith(ToQString(TimeStamp(before))) || line.startsWith(ToQString(TimeStamp(after))));
        QCOMPARE(dialog->GetLog().GetLineImage(status), IMG_INFO);
        QCOMPARE(ToQString(dialog->GetLog().GetLineText(summary)), QString("Файлов: 3"));
    }

    void theTimeStampHasTwoDigitsForEachPart()
    {
        // tm_year counts from 1900 and tm_mon from 0, so this is 15 January 2026. With tm_isdst at
        // -1, mktime works out daylight saving itself. It takes the fields as local time, so the
        // stamp must be local too, and the test then holds in any time zone.
        std::tm morning{};
        morning.tm_year = 126;
        morning.tm_mon = 0;
        morning.tm_mday = 15;
        morning.tm_hour = 9;
        morning.tm_min = 5;
        morning.tm_sec = 3;
        morning.tm_isdst = -1;
        QCOMPARE(ToQString(TimeStamp(std::mktime(&morning))), QString("09:05:03 "));
    }

    void eachStageSetsTheJobControlsAndLogsItsText_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<bool>("bothTablesFilled");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::vector<int>>("enabled");
        // The even stages mark the start of a job and leave all the job controls disabled. The odd
        // ones mark its end and enable a set; after stages 1 and 5 that set includes the compare
        // button when both tables are filled.
        const std::vector<int> none;
        QTest::newRow("0") << 0 << true << "Создание нового снимка начато..." << none;
        QTest::newRow("1") << 1 << false << "Снимок создан" << kReadySet;
        QTest::newRow("1, both tables") << 1 << true << "Снимок создан" << kReadySetWithCompare;
        QTest::newRow("2") << 2 << true << "Открываем файл снимка..." << none;
        QTest::newRow("3") << 3 << false << "Файл снимка открыт" << kReadySet;
        QTest::newRow("4") << 4 << true << "Просмотр папки запущен..." << none;
        QTest::newRow("5, both tables") << 5 << true << "Просмотр окончен" << kReadySetWithCompare;
        QTest::newRow("6") << 6 << true << "Сравнение начато..." << none;
        QTest::newRow("7") << 7 << false << "Сравнение завершено" << kJobControls;
    }
    void eachStageSetsTheJobControlsAndLogsItsText()
    {
        QFETCH(int, stage);
        QFETCH(bool, bothTablesFilled);
        QFETCH(QString, text);
        QFETCH(std::vector<int>, enabled);
        const auto dialog = OpenMainWindow();
        // Starting from all controls disabled makes sure that those found enabled at the end were
        // enabled by the stage itself.
        dialog->DisableJobControls();
        const TempTree tree;
        if (bothTablesFilled) {
            tree.File("f");
            // The jobs are run on the worker directly, not through the window's commands, so the
            // single log line expected below can only come from SetStage.
            RunJob(dialog->m_Worker, OP_SCAN_SNAPSHOT, tree.RootText());
            RunJob(dialog->m_Worker, OP_SCAN_SOURCE, tree.RootText());
        }
        dialog->SetStage(stage);
        QCOMPARE(EnabledJobControls(*dialog), enabled);
        QCOMPARE(LogTexts(*dialog), QStringList{text});
        QCOMPARE(dialog->GetLog().GetLineImage(0), IMG_INFO);
    }

    void theReadySetLeavesSaveAndChangesAsTheyWere()
    {
        const auto dialog = OpenMainWindow();
        // The comparison's end enables every job control, even with the empty tables of this
        // window. The scan's end that follows may add to the enabled controls but must not disable
        // one.
        dialog->SetStage(STAGE_COMPARE_DONE);
        dialog->SetStage(STAGE_SCAN_DONE);
        QVERIFY(IsEnabled(*dialog, IDC_SAVE));
        QVERIFY(IsEnabled(*dialog, IDC_VIEW_CHANGES));
        QVERIFY(IsEnabled(*dialog, IDC_COMPARE));  // left as it was: the tables are empty
    }

    void enterDoesNothing()
    {
        CScriptedPrompts prompts;
        const auto dialog = OpenMainWindow();
        dialog->activateWindow();
        // Setting the focus to a control takes effect only in an active window, so the test waits
        // for the activation first.
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        for (const int id : {IDC_INFO_LIST, IDC_SNAPSHOT_PATH, IDC_CHECKSUMS}) {
            dialog->GetDlgItem(id)->setFocus();
            QTest::keyClick(dialog->GetDlgItem(id), Qt::Key_Return);
            // The Enter key of the number pad has its own key code, and a dialog would take either
            // one as a press of its default button.
            QTest::keyClick(dialog->GetDlgItem(id), Qt::Key_Enter, Qt::KeypadModifier);
        }
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->GetLog().GetLineCount(), 0);
        QVERIFY(prompts.Questions().empty());
        QCOMPARE(dialog->m_Worker.GetOp(), 0);  // no job was started
    }

    void escAndTheCloseBoxCloseTheWindow()
    {
        const auto byEsc = OpenMainWindow();
        // The key goes to the log list and not to the window, so it also shows that a child
        // control doesn't keep Esc to itself.
        QTest::keyClick(byEsc->GetDlgItem(IDC_INFO_LIST), Qt::Key_Escape);
        QVERIFY(!byEsc->isVisible());
        QCOMPARE(byEsc->result(), IDCANCEL);
        const auto byCloseBox = OpenMainWindow();
        QVERIFY(byCloseBox->close());
        QCOMPARE(byCloseBox->result(), IDCANCEL);
    }

    void theSystemMenuOpensTheAboutBox()
    {
        const auto dialog = OpenMainWindow();
        const QList<QAction*> items = dialog->GetSystemMenu()->actions();
        QVERIFY(!items.isEmpty());
        // The About item is expected at the very end of the menu, with a separator right before
        // it. The other tests rely on this when they trigger the last action.
        QAction* about = items.last();
        QCOMPARE(about->text(), QString("&About Tarvik..."));
        QVERIFY(items.size() >= 2 && items[items.size() - 2]->isSeparator());
        InModalWindow([&] { about->trigger(); },
                      [](QWidget* box) {
                          QCOMPARE(box->windowTitle(), QString("About Tarvik"));
                          QStringList texts;
                          for (const QLabel* label : box->findChildren<QLabel*>())
                              texts << label->text();
                          QVERIFY(texts.contains("Tarvik, Version 1.0"));
                          // The button is looked up by object name, as the box has no other handle
                          // to it here. It must be the default one, or Enter would not close the
                          // box.
                          const QPushButton* ok = box->findChild<QPushButton*>("control1");
                          QVERIFY(ok && ok->isDefault());
                          QCOMPARE(ok->text(), QString("OK"));
                      });
        // The Esc that closed the box must not reach the main window, which would close on it as
        // well.
        QVERIFY(dialog->isVisible());
    }

    void aRightClickOnTheWindowShowsTheSystemMenu_data()
    {
        QTest::addColumn<int>("control");
        // Negative values are no control ids but marks for the test: -1 picks the second control
        // of the dialog, and -2 matches neither branch, so the target stays the window.
        QTest::newRow("the window itself") << -2;
        QTest::newRow("a label") << -1;
        QTest::newRow("a button") << int(IDC_NEW_SNAPSHOT);
    }
    void aRightClickOnTheWindowShowsTheSystemMenu()
    {
        QFETCH(int, control);
        const auto dialog = OpenMainWindow();
        QWidget* target = dialog.get();
        if (control == -1)
            target = dialog->Controls()[1];  // "Снимкок :"
        else if (control >= 0)
            target = dialog->GetDlgItem(control);
        // A scroll area gets its mouse and context menu events through its viewport, so the event
        // has to be sent there.
        if (auto* view = qobject_cast<QAbstractScrollArea*>(target))
            target = view->viewport();
        bool shown = false;
        // Set before the event is sent, because the open menu runs its own event loop. The lambda
        // closes the menu again, which lets sendEvent return with the answer already in `shown`.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            shown = menu == dialog->GetSystemMenu();
            if (menu)
                menu->close();
        });
        const QPoint at(5, 5);
        // The event is built by hand, since a simulated right click doesn't bring a context menu
        // event on every platform. It needs the point twice, in the target's coordinates and in
        // the screen's.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &event);
        QVERIFY(shown);
    }

    void theAboutBoxClosesWithOK()
    {
        const auto dialog = OpenMainWindow();
        bool closed = false;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            QVERIFY(box);
            QTest::keyClick(box, Qt::Key_Return);  // OK is the default button
            // Noted inside the timer, while the box still exists; the trigger below returns only
            // after the box has closed.
            closed = !box->isVisible();
        });
        dialog->GetSystemMenu()->actions().last()->trigger();
        QVERIFY(closed);
    }
};

QTEST_MAIN(TarvikDlgTest)
#include "TarvikDlgTest.moc"
