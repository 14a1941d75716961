// The windows as laid out on the screen: every control where its template
// puts it, every text fitting its control in the dialog font, no overlaps
// the template does not make, and a screenshot for a person to look at.

#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTest>

#include "tests/ui/dialog/ScriptedPrompts.h"
#include "tests/ui/windows/WindowTestSupport.h"
#include "ui/windows/AboutDlg.h"
#include "ui/windows/CopyDlg.h"

namespace {

// Every character of the text has a glyph in the dialog font itself.
bool AllInFont(const QFontMetrics& metrics, const QString& text)
{
    // Going through UCS-4 tests a character outside the basic plane as one code point, not as two
    // surrogates that have no glyph of their own.
    for (const char32_t ch : text.toUcs4())
        if (!metrics.inFontUcs4(ch))
            return false;
    return true;
}

// The style subtracts its own frame, padding and indicator from the widget's rectangle, so the
// result follows whatever style the test runs under.
QRect ButtonTextRoom(QStyle::SubElement element, const ControlTemplate& control, QWidget* widget)
{
    QStyleOptionButton option;
    option.initFrom(widget);
    option.rect = widget->rect();
    option.text = control.m_strText;
    return widget->style()->subElementRect(element, &option, widget);
}

// The rectangle in which the control draws its text.
QRect TextRoom(const ControlTemplate& control, QWidget* widget)
{
    QStyle* style = widget->style();
    switch (control.m_kind) {
    case ControlKind::PushButton:
    case ControlKind::RadioButton:
        // The widget's class picks the element, not the control's kind, so a control of either
        // kind built as a QPushButton is measured with a push button's margins.
        return ButtonTextRoom(qobject_cast<QPushButton*>(widget) ? QStyle::SE_PushButtonContents : QStyle::SE_RadioButtonContents,
                              control, widget);
    case ControlKind::CheckBox:
        return ButtonTextRoom(QStyle::SE_CheckBoxContents, control, widget);
    case ControlKind::GroupBox: {
        QStyleOptionGroupBox option;
        option.initFrom(widget);
        option.rect = widget->rect();
        option.text = control.m_strText;
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        option.textAlignment = Qt::AlignLeft;
        const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, widget);
        // The style sizes the label from the title, so a title too long for its box gives a
        // rectangle that sticks out of the widget. Clipping it leaves less room than the text
        // needs, and the width check in CheckLayout then fails.
        return label.intersected(widget->rect());
    }
    case ControlKind::Edit: {
        QStyleOptionFrame option;
        option.initFrom(widget);
        option.rect = widget->rect();
        // The contents rectangle is inset by this line width; left at zero, the frame would count
        // as room for text.
        option.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, widget);
        return style->subElementRect(QStyle::SE_LineEditContents, &option, widget);
    }
    default:
        return widget->rect();
    }
}

// Control i of the dialog is compared with control i of its template, so both lists must keep the
// same order. A failed check returns from this function alone: the test is marked as failed, but
// its caller goes on to the next statement.
void CheckLayout(const CDialog& dialog)
{
    const DialogTemplate& form = dialog.Template();
    const CDialogUnits& units = dialog.Units();
    QCOMPARE(dialog.size(), units.ToPixels(form.m_rect).size());
    const QFontMetrics metrics(dialog.font());
    QVERIFY(metrics.height() >= 10);  // a real font was found
    // Must come before the loops, which index both lists by the template's count.
    QCOMPARE(dialog.Controls().size(), form.m_controls.size());
    for (size_t i = 0; i < form.m_controls.size(); ++i) {
        const ControlTemplate& control = form.m_controls[i];
        QWidget* widget = dialog.Controls()[i];
        const QString name = QStringLiteral("control %1 (%2) \"%3\"").arg(i).arg(control.m_nId).arg(control.m_strText);
        QVERIFY2(widget->geometry() == units.ToPixels(control.m_rect), qPrintable(name));
        if (control.m_kind == ControlKind::Icon) {
            // The size is taken in device-independent pixels, the unit of the widget's own size.
            // On a screen scaled by 2, a pixmap of 64 pixels counts as 32. The cast relies on icon
            // controls being built as labels.
            const QSize picture = static_cast<QLabel*>(widget)->pixmap().deviceIndependentSize().toSize();
            QVERIFY2(picture.width() <= widget->width() && picture.height() <= widget->height(), qPrintable(name));
            continue;
        }
        // Such a control has had its position checked above; its text is not measured.
        if (control.Has("picture"))
            continue;
        // An edit's content comes at run time, so digits stand in for it: they must have glyphs
        // and fit in height, but no width is demanded, as a field can scroll.
        const QString text = control.m_kind == ControlKind::Edit ? QStringLiteral("0123456789") : control.m_strText;
        if (text.isEmpty())
            continue;
        QVERIFY2(AllInFont(metrics, text), qPrintable(name + ": a character has no glyph in the dialog font"));
        const QRect room = TextRoom(control, widget);
        const int needed = control.m_kind == ControlKind::Edit ? 0 : metrics.horizontalAdvance(text);
        QVERIFY2(needed <= room.width(),
                 qPrintable(name + QStringLiteral(": %1 pixels of text in %2").arg(needed).arg(room.width())));
        QVERIFY2(metrics.height() <= room.height(),
                 qPrintable(name + QStringLiteral(": text %1 high in %2").arg(metrics.height()).arg(room.height())));
    }
    // Two controls overlap on the screen exactly when their template rectangles do.
    for (size_t a = 0; a < form.m_controls.size(); ++a) {
        for (size_t b = a + 1; b < form.m_controls.size(); ++b) {
            // Converting units to pixels rounds, which could push neighbours into each other or
            // pull overlapping ones apart. Comparing both answers for each pair catches either
            // case, while overlaps intended by the template pass.
            const bool placed = form.m_controls[a].m_rect.intersects(form.m_controls[b].m_rect);
            const bool shown = dialog.Controls()[a]->geometry().intersects(dialog.Controls()[b]->geometry());
            QVERIFY2(placed == shown, qPrintable(QStringLiteral("controls %1 and %2").arg(a).arg(b)));
        }
    }
}

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    void theMainWindowIsLaidOutAsItsTemplate()
    {
        const auto dialog = OpenMainWindow();
        CheckLayout(*dialog);
    }

    void theAboutBoxIsLaidOutAsItsTemplate()
    {
        CAboutDlg about(nullptr);
        QVERIFY(about.Create());
        CheckLayout(about);
    }

    void theCopyDialogIsLaidOutAsItsTemplate()
    {
        // The dialog keeps bare pointers to the worker and the models, so both are declared first
        // and outlive it.
        CWorker worker;
        CResultModels views(worker);
        CScriptedPrompts prompts;
        // The answer is queued before Create, so that it is ready if the dialog asks for a folder
        // while being set up.
        prompts.AnswerFolder(u"/transfer");
        CCopyDlg dialog;
        dialog.m_pWorker = &worker;
        dialog.m_pViews = &views;
        QVERIFY(dialog.Create());
        CheckLayout(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!SaveScreenshot(dialog, "copy-dialog").isEmpty());
    }

    void aScreenshotOfEachWindowIsKept()
    {
        const auto dialog = OpenMainWindow();
        dialog->SetStage(STAGE_OPENING_FILE);
        dialog->AddLogLine(u"Папок: 12, файлов: 345", false, -1);
        dialog->AddLogLine({}, false, -1);
        dialog->SetStage(STAGE_FILE_OPENED);
        const QString main = SaveScreenshot(*dialog, "main-window");
        QVERIFY(!main.isEmpty());
        // Reading the file back shows that it decodes and covers the whole window; an image that
        // failed to load would have an empty size.
        QCOMPARE(QImage(main).size(), dialog->grab().size());

        CAboutDlg about(nullptr);
        QVERIFY(about.Create());
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QVERIFY(!SaveScreenshot(about, "about-box").isEmpty());
        qInfo("screenshots: %s", qPrintable(main));
    }
};

// Widgets need a QApplication, which this macro creates before the tests run.
QTEST_MAIN(LayoutTest)
#include "LayoutTest.moc"
