// The information log as the user reads it: it follows its end unless the
// user reads above, a long line shows whole, and selected lines copy.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <cmath>

#include "tests/ui/windows/ReportFixture.h"
#include "tests/ui/windows/WindowTestSupport.h"
#include "ui/dialog/LogView.h"

namespace {

// Numbers start at 0, so in a log that was empty the text "строка 3" stands in row 3.
void AddLines(CTarvikDlg& dialog, int count, const QString& prefix)
{
    for (int i = 0; i < count; ++i)
        dialog.AddLogLine(FromQString(prefix + QString::number(i)), false, IMG_INFO);
}

// The row lies wholly inside the visible part of the list.
bool RowInView(const QTreeView& view, int row)
{
    const QRect rect = view.visualRect(view.model()->index(row, 0));
    return rect.isValid() && view.viewport()->rect().contains(rect);
}

bool LastRowInView(const CTarvikDlg& dialog)
{
    // Polled, because the view may scroll some time after the line was added. The bar at its
    // maximum is not enough by itself: the last row must also lie wholly in view.
    return QTest::qWaitFor([&] {
        const QScrollBar* bar = dialog.m_InfoList->verticalScrollBar();
        return bar->value() == bar->maximum() && RowInView(*dialog.m_InfoList, dialog.GetLog().GetLineCount() - 1);
    });
}

void SelectRows(QTreeView& view, std::initializer_list<int> rows)
{
    // Rows are added one by one in the order given, so {3, 0} selects the later row first. Without
    // the clearing, the rows of an earlier call would stay selected.
    view.selectionModel()->clearSelection();
    for (const int row : rows)
        view.selectionModel()->select(view.model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Copy is taken to be the log's first action; value(0) gives null when there is none, which the
// caller checks.
QAction* CopyAction(const QTreeView& view) { return view.actions().value(0); }

}  // namespace

class LogViewTest : public QObject {
    Q_OBJECT

private slots:
    void newLinesComeIntoViewUnlessTheUserReadsAbove()
    {
        const auto dialog = OpenMainWindow();
        QTreeView& log = *dialog->m_InfoList;
        AddLines(*dialog, 60, QStringLiteral("строка "));
        QVERIFY(LastRowInView(*dialog));
        QScrollBar* bar = log.verticalScrollBar();
        // If all lines fitted, the bar could not move and the checks below would prove nothing.
        QVERIFY(bar->maximum() > 0);

        // Scrolled up to read: the lines that come leave the view where it is.
        bar->setValue(3);
        AddLines(*dialog, 30, QStringLiteral("ещё "));
        // There is no event to wait for when nothing should happen, so a late scroll is given time
        // to show itself.
        QTest::qWait(50);
        QCOMPARE(bar->value(), 3);
        QVERIFY(RowInView(log, 3));

        // Back at the end, the log follows it again.
        bar->setValue(bar->maximum());
        // Even an empty line without an image has to bring the end into view.
        dialog->AddLogLine({}, false, -1);
        QVERIFY(LastRowInView(*dialog));
    }

    void theSummaryOfAComparisonEndsInView()
    {
        TempTree tree;
        tree.File("target/a.txt", "a");
        const CString file = MakeSnapshotFile(tree, "target", "work.fsi");
        // Written after the snapshot was taken, so the comparison has a new file to find. Nothing
        // was removed, hence the 0 in its last line.
        tree.File("target/b.txt", "new");
        const auto dialog = OpenMainWindow(QuotedCommandLine(file));
        // The snapshot named on the command line is loaded by a job, which has to end before the
        // comparison can be started.
        QVERIFY(WaitForJobEnd(*dialog));
        // Enough lines to fill the list, so that the summary comes into view by scrolling and not
        // because there was room.
        AddLines(*dialog, 40, QStringLiteral("строка "));
        QVERIFY(LastRowInView(*dialog));

        ClickControl(*dialog, IDC_COMPARE);
        QVERIFY(WaitForJobEnd(*dialog));
        QCOMPARE(LogTexts(*dialog).constLast(), QStringLiteral("Необходимо удалить: 0"));
        QVERIFY(LastRowInView(*dialog));
        QVERIFY(!SaveScreenshot(*dialog, QStringLiteral("log-at-its-end")).isEmpty());
    }

    void aLongLineShowsWholeInTheWidthOfTheList()
    {
        const auto dialog = OpenMainWindow();
        QTreeView& log = *dialog->m_InfoList;
        // The path has no blank in it, so breaking at blanks alone could not fit it into the
        // column.
        const QString path = QStringLiteral("/папка/") + QString(300, u'ж') + QStringLiteral("/work.fsi");
        dialog->AddLogLine(u"короткая", false, IMG_INFO);
        dialog->AddLogLine(FromQString(QStringLiteral("Снимок обновлён: ") + path), false, IMG_INFO);
        QTest::qWait(50);

        QVERIFY(!log.horizontalScrollBar()->isVisible());
        // Together the two columns fill the viewport exactly, leaving nothing to scroll to
        // sideways.
        QCOMPARE(log.columnWidth(0) + log.columnWidth(1), log.viewport()->width());
        const QRect shortRow = log.visualRect(log.model()->index(0, 0));
        const QRect longRow = log.visualRect(log.model()->index(1, 0));
        const int textWidth = log.fontMetrics().horizontalAdvance(QStringLiteral("Снимок обновлён: ") + path);
        // The least number of lines the text can need: 900 pixels of text in a usable width of 300
        // take 3. The short row already holds one line and its margins, so the long row must be
        // taller by at least the other two.
        const int lines = static_cast<int>(std::ceil(double(textWidth) / (log.columnWidth(0) - 16)));
        QVERIFY(lines >= 3);
        QVERIFY2(longRow.height() >= shortRow.height() + (lines - 1) * log.fontMetrics().height(),
                 qPrintable(QStringLiteral("%1 lines in %2 pixels").arg(lines).arg(longRow.height())));
        QVERIFY(!SaveScreenshot(*dialog, QStringLiteral("log-wrapped")).isEmpty());
    }

    void selectedLinesCopyInTheLogsOrder()
    {
        const auto dialog = OpenMainWindow();
        QTreeView& log = *dialog->m_InfoList;
        AddLines(*dialog, 5, QStringLiteral("строка "));
        QAction* copy = CopyAction(log);
        QVERIFY(copy);
        QCOMPARE(copy->text(), QStringLiteral("Копировать"));
        // Nothing is selected yet, so there is nothing to copy.
        QVERIFY(!copy->isEnabled());
        QCOMPARE(log.contextMenuPolicy(), Qt::ActionsContextMenu);
        // The window's own menu follows in the log's menu.
        for (QAction* action : dialog->GetSystemMenu()->actions())
            QVERIFY(log.actions().contains(action));

        // The second case selects row 3 before row 0, yet the text must come in the order of the
        // log, joined by a line break with none at the end.
        const struct {
            std::initializer_list<int> rows;
            QString text;
        } kCases[] = {
            {{2}, QStringLiteral("строка 2")},
            {{3, 0}, QStringLiteral("строка 0\nстрока 3")},
        };
        for (const auto& selection : kCases) {
            // Emptied before each copy, so that text left by the case before cannot pass for a
            // fresh result.
            QGuiApplication::clipboard()->clear();
            SelectRows(log, selection.rows);
            QVERIFY(copy->isEnabled());
            QTest::keyClick(&log, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QGuiApplication::clipboard()->text(), selection.text);
        }
        QGuiApplication::clipboard()->clear();
        // The rows of the last case are still selected, so the action, triggered as from the menu,
        // must give the same text as the keys did.
        copy->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("строка 0\nстрока 3"));
    }
};

QTEST_MAIN(LogViewTest)
#include "LogViewTest.moc"
