// The window layer: templates, dialog units, data exchange, command routing
// and the delivery of job reports.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>
#include <thread>

#include "engine/Reports.h"
#include "tests/ui/windows/WindowTestSupport.h"
#include "ui/dialog/Dialog.h"
#include "ui/dialog/QtText.h"

namespace {

// Edits, a check box, two radio groups, a list and three buttons (OK is the default of none).
const char kExchangeTemplate[] = R"({
  "id": 900, "caption": "Exchange", "font": {"face": "MS Shell Dlg", "points": 8}, "rect": [0, 0, 200, 120],
  "controls": [
    {"id": 10, "kind": "edit", "rect": [5, 5, 80, 14]},
    {"id": 11, "kind": "edit", "rect": [5, 25, 80, 14]},
    {"id": 12, "kind": "checkbox", "text": "Check", "rect": [5, 45, 80, 10]},
    {"id": 20, "kind": "radio", "text": "A", "rect": [100, 5, 40, 10], "styles": ["group"]},
    {"id": 21, "kind": "radio", "text": "B", "rect": [100, 17, 40, 10]},
    {"id": 22, "kind": "radio", "text": "C", "rect": [100, 29, 40, 10], "styles": ["pushlike"]},
    {"id": 30, "kind": "radio", "text": "X", "rect": [150, 5, 40, 10], "styles": ["group"]},
    {"id": 31, "kind": "radio", "text": "Y", "rect": [150, 17, 40, 10]},
    {"id": 40, "kind": "listview", "rect": [5, 60, 100, 40], "styles": ["report", "noheader"]},
    {"id": 50, "kind": "button", "text": "Go", "rect": [120, 60, 40, 14]},
    {"id": 51, "kind": "button", "text": "Unmapped", "rect": [120, 80, 40, 14]},
    {"id": 52, "kind": "button", "text": "Hidden", "rect": [120, 100, 40, 14], "styles": ["hidden", "disabled"]}
  ]})";

DialogTemplate ExchangeTemplate()
{
    // The template is a constant of this test, so a parse error ends the whole run with its reason
    // instead of dereferencing an empty result.
    QString error;
    auto parsed = ParseDialogTemplate(kExchangeTemplate, &error);
    if (!parsed)
        qFatal("test template: %s", qPrintable(error));
    return *parsed;
}

// A dialog that binds one member to each kind of exchanged control and counts the calls of its
// handlers. The tests read the public members directly, before and after an exchange or a click.
class CExchangeDlg final : public CDialog {
public:
    CExchangeDlg() : CDialog(ExchangeTemplate(), nullptr)
    {
        // Button 51 and WM_WORKER_PROGRESS get no entry here on purpose: the tests check that a
        // click or report without a handler changes none of the counters.
        OnCommandId(50, &CExchangeDlg::OnGo);
        OnMessage(WM_WORKER_COUNT, &CExchangeDlg::OnCount);
    }

    // These starting values differ from what empty controls would give, so that finding them in
    // the controls after opening proves that the first exchange ran.
    CString m_strName = u"Имя";
    int m_nNumber = 42;
    bool m_bCheck = true;
    int m_nFirst = 1;
    int m_nSecond = 0;
    // Null until DoDataExchange has run once; the dialog's own list control is then reached
    // through it.
    QTreeView* m_List = nullptr;

    int m_nGo = 0;
    int m_nOK = 0;
    int m_nCancel = 0;
    std::vector<intptr_t> m_counts;
    // Filled in step with m_counts: the entry at an index names the thread on which that report
    // was handled.
    std::vector<std::thread::id> m_countThreads;

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, 10, m_strName);
        DDX_Text(pDX, 11, m_nNumber);
        DDX_Check(pDX, 12, m_bCheck);
        // The member is the index of the checked button within its group, not its id. The group
        // starts at the given id and ends before the next "group" style, so 20, 21 and 22 are 0, 1
        // and 2, and 30 starts again at 0.
        DDX_Radio(pDX, 20, m_nFirst);
        DDX_Radio(pDX, 30, m_nSecond);
        DDX_Control(pDX, 40, m_List);
    }
    // The base is not called, so the dialog stays open after Enter and the same test can go on to
    // press Escape.
    void OnOK() override { ++m_nOK; }
    void OnCancel() override
    {
        // Counted before the base call, which hides the dialog and sets the result to IDCANCEL.
        ++m_nCancel;
        CDialog::OnCancel();
    }

private:
    void OnGo() { ++m_nGo; }
    void OnCount(const WorkerReport& report)
    {
        m_counts.push_back(report.wParam);
        m_countThreads.push_back(std::this_thread::get_id());
    }
};

// Shown and active, as a user's window is: focus moves as it would.
bool Open(CDialog& dialog)
{
    if (!dialog.Create())
        return false;
    // The key and focus tests need an active window, so opening counts as done when activation has
    // arrived, not when the window is merely created.
    dialog.activateWindow();
    return QTest::qWaitForWindowActive(&dialog);
}

// The id must belong to a control of the asked type, since the result is dereferenced unchecked.
QString Text(const CDialog& dialog, int id) { return dialog.GetItem<QLineEdit>(id)->text(); }
bool Checked(const CDialog& dialog, int id) { return dialog.GetItem<QAbstractButton>(id)->isChecked(); }

}  // namespace

class DialogLayerTest : public QObject {
    Q_OBJECT

private slots:
    void theProgramsTemplatesLoad_data()
    {
        QTest::addColumn<int>("id");
        QTest::newRow("about") << 100;
        QTest::newRow("main window") << 102;
    }
    void theProgramsTemplatesLoad()
    {
        QFETCH(int, id);
        QString error;
        const auto loaded = LoadDialogTemplate(id, &error);
        QVERIFY2(loaded, qPrintable(error));
        QCOMPARE(loaded->m_nId, id);
        QVERIFY(!loaded->m_controls.empty());
    }

    void damagedTemplatesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("reason");
        // The head stops inside the open controls array, so a row that uses it adds its controls
        // and closes with ]}. Apart from its one fault such a row is a complete template.
        const QByteArray head = R"({"id": 1, "font": {"face": "F", "points": 8}, "rect": [0, 0, 10, 10], "controls": [)";
        QTest::newRow("not JSON") << QByteArray("{\"id\": 1,") << "not a template";
        QTest::newRow("no font") << QByteArray(R"({"id": 1, "rect": [0, 0, 10, 10]})") << "font";
        QTest::newRow("unknown kind") << head + R"({"id": 5, "kind": "slider", "rect": [0, 0, 1, 1]}]})" << "slider";
        QTest::newRow("unknown style") << head + R"({"id": 5, "kind": "edit", "rect": [0, 0, 1, 1], "styles": ["redonly"]}]})"
                                       << "redonly";
        QTest::newRow("three numbers") << head + R"({"id": 5, "kind": "edit", "rect": [0, 0, 1]}]})" << "four numbers";
        QTest::newRow("negative size") << head + R"({"id": 5, "kind": "edit", "rect": [0, 0, -1, 1]}]})" << "rect";
        QTest::newRow("no id") << head + R"({"kind": "edit", "rect": [0, 0, 1, 1]}]})" << "id";
        QTest::newRow("id twice") << head + R"({"id": 5, "kind": "edit", "rect": [0, 0, 1, 1]},
                                               {"id": 5, "kind": "label", "rect": [0, 2, 1, 1]}]})"
                                  << "used twice";
    }
    void damagedTemplatesAreRefused()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, reason);
        QString error;
        QVERIFY(!ParseDialogTemplate(json, &error));
        // The message must name the row's own fault; otherwise a template refused for some other
        // reason would pass.
        QVERIFY2(error.contains(reason), qPrintable(error));
    }

    void aTemplateThatCannotBeHadMakesNoDialog()
    {
        // Construction itself does not report the failure. It shows when the dialog is run or
        // created, and the error text names the missing id.
        CDialog dialog(4711, nullptr);
        QCOMPARE(dialog.DoModal(), -1);
        QVERIFY(!dialog.Create());
        QVERIFY(dialog.TemplateError().contains("4711"));
    }

    void dialogUnitsArePartsOfTheFontsCharacterCell()
    {
        // A unit is a quarter of the cell's width across and an eighth of its height down: 7 * 7 /
        // 4 = 12.25 and 7 * 13 / 8 = 11.375. Position and size are rounded separately. Rounding
        // the bottom edge instead, 60 * 13 / 8 = 97.5 to 98, would leave a height of 87, not 86.
        const CDialogUnits units(7, 13);
        QCOMPARE(units.ToPixels(QRect(7, 7, 313, 53)), QRect(12, 11, 548, 86));  // 12.25, 11.375, 547.75, 86.125
        QCOMPARE(units.ToPixels(QRect(2, 4, 0, 0)), QRect(4, 7, 0, 0));          // 3.5 and 6.5 round up
        const CDialogUnits small(DialogFont("MS Shell Dlg", 8));
        const CDialogUnits large(DialogFont("MS Shell Dlg", 16));
        QVERIFY(small.BaseX() > 0 && small.BaseY() > small.BaseX());
        // Twice the point size should give about twice the cell; two pixels of slack allow for the
        // rounding of font metrics.
        QVERIFY(qAbs(large.BaseX() - 2 * small.BaseX()) <= 2);
        QVERIFY(qAbs(large.BaseY() - 2 * small.BaseY()) <= 2);
    }

    void controlsArePlacedAndFoundById()
    {
        CExchangeDlg dialog;
        QVERIFY(Open(dialog));
        const CDialogUnits& units = dialog.Units();
        QCOMPARE(dialog.size(), units.ToPixels(QRect(0, 0, 200, 120)).size());
        QCOMPARE(dialog.GetDlgItem(22)->geometry(), units.ToPixels(QRect(100, 29, 40, 10)));
        QVERIFY(qobject_cast<QPushButton*>(dialog.GetDlgItem(22)));  // a radio button drawn as a push button
        QVERIFY(qobject_cast<QRadioButton*>(dialog.GetDlgItem(21)));
        QVERIFY(dialog.GetDlgItem(52)->isHidden() && !dialog.GetDlgItem(52)->isEnabled());
        QVERIFY(!dialog.GetDlgItem(99));
    }

    void membersReachTheControlsAndBack()
    {
        CExchangeDlg dialog;
        QVERIFY(Open(dialog));
        // Opening has already carried the members into the controls, with no UpdateData call here.
        // m_nFirst is 1, so the second button of its group, 21, is checked.
        QCOMPARE(Text(dialog, 10), QString("Имя"));
        QCOMPARE(Text(dialog, 11), QString("42"));
        QVERIFY(Checked(dialog, 12));
        QVERIFY(!Checked(dialog, 20) && Checked(dialog, 21) && !Checked(dialog, 22));
        QVERIFY(Checked(dialog, 30) && !Checked(dialog, 31));
        QCOMPARE(dialog.m_List, dialog.GetItem<QTreeView>(40));

        dialog.GetItem<QLineEdit>(10)->setText("Путь / 2");
        // Blanks around a number are accepted, and so is a minus sign.
        dialog.GetItem<QLineEdit>(11)->setText(" -7 ");
        ClickControl(dialog, 12);
        ClickControl(dialog, 22);
        QVERIFY(dialog.UpdateData(true));
        QCOMPARE(ToQString(dialog.m_strName), QString("Путь / 2"));
        QCOMPARE(dialog.m_nNumber, -7);
        QVERIFY(!dialog.m_bCheck);
        QCOMPARE(dialog.m_nFirst, 2);
        QCOMPARE(dialog.m_nSecond, 0);  // the groups are apart

        // An index of -1 leaves the group with no button checked, even though 22 was checked a
        // moment ago. The second group moves from 30 to 31 on its own.
        dialog.m_nFirst = -1;
        dialog.m_nSecond = 1;
        QVERIFY(dialog.UpdateData(false));
        QVERIFY(!Checked(dialog, 20) && !Checked(dialog, 21) && !Checked(dialog, 22));
        QVERIFY(!Checked(dialog, 30) && Checked(dialog, 31));
    }

    void aValueThatCannotBeReadFailsTheExchange()
    {
        CExchangeDlg dialog;
        QVERIFY(Open(dialog));
        // The leading 12 must not be taken as the number: the exchange fails as a whole and the
        // member keeps its 42.
        dialog.GetItem<QLineEdit>(11)->setText("12a");
        QVERIFY(!dialog.UpdateData(true));
        QCOMPARE(dialog.m_nNumber, 42);
    }

    void commandsGoToTheirHandlers()
    {
        CExchangeDlg dialog;
        QVERIFY(Open(dialog));
        ClickControl(dialog, 50);
        ClickControl(dialog, 51);  // no entry: dropped
        QCOMPARE(dialog.m_nGo, 1);
        dialog.GetDlgItem(10)->setFocus();
        QTest::keyClick(dialog.GetDlgItem(10), Qt::Key_Return);  // no default button: IDOK
        QCOMPARE(dialog.m_nOK, 1);
        // Still the one click from above: Enter in an edit has not pressed the first button of the
        // dialog.
        QCOMPARE(dialog.m_nGo, 1);
        QVERIFY(dialog.isVisible());
        QTest::keyClick(dialog.GetDlgItem(10), Qt::Key_Escape);
        QCOMPARE(dialog.m_nCancel, 1);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), IDCANCEL);
    }

    void theCloseBoxIsCancel()
    {
        CExchangeDlg dialog;
        QVERIFY(Open(dialog));
        QVERIFY(dialog.close());
        // Exactly one, so closing by the box runs the cancel handler and does not run it a second
        // time while the window goes away.
        QCOMPARE(dialog.m_nCancel, 1);
        QCOMPARE(dialog.result(), IDCANCEL);
    }

    void theFocusedButtonTakesEnter()
    {
        CExchangeDlg dialog;
        QVERIFY(Open(dialog));
        // With the focus on a button, Enter presses that button and no longer stands for IDOK,
        // unlike Enter in an edit.
        dialog.GetDlgItem(50)->setFocus();
        QTest::keyClick(dialog.GetDlgItem(50), Qt::Key_Return);
        QCOMPARE(dialog.m_nGo, 1);
        QCOMPARE(dialog.m_nOK, 0);
    }

    void reportsArriveInOrderOnTheWindowsThread()
    {
        CExchangeDlg dialog;
        QVERIFY(Open(dialog));
        constexpr int kReports = 2000;
        // Even numbers go out as WM_WORKER_COUNT and odd ones as WM_WORKER_PROGRESS. Of 2000
        // reports 1000 are therefore counted, and the one at index i carries 2 * i: 0, 2, 4 up to
        // 1998.
        std::thread poster([&dialog] {
            for (int i = 0; i < kReports; ++i)
                dialog.ReportTarget()->Post({i % 2 ? WM_WORKER_PROGRESS : WM_WORKER_COUNT, i, 0, {}});
        });
        // This thread handles no events while it waits here, so Post must queue and return; a Post
        // that waited for the handler would hang the test.
        poster.join();
        // Waiting runs the event loop, and that is what delivers the queued reports.
        QVERIFY(QTest::qWaitFor([&] { return dialog.m_counts.size() == kReports / 2; }));
        for (size_t i = 0; i < dialog.m_counts.size(); ++i) {
            QCOMPARE(dialog.m_counts[i], static_cast<intptr_t>(2 * i));
            QVERIFY(dialog.m_countThreads[i] == std::this_thread::get_id());
        }
    }
};

// Widgets need a QApplication, which this macro creates before the tests run.
QTEST_MAIN(DialogLayerTest)
#include "DialogLayerTest.moc"
