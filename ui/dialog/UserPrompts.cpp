/*
 * Turns the windows' questions into modal Qt dialogs and turns their results back into ID answers
 * or paths. A caller gets its answering object from UserPrompts(), which picks the ended, the test
 * or the Qt one at that moment. The Qt one runs its dialogs through Ask, which keeps a stack of
 * the open ones. EndUserPrompts sets a flag and rejects what is on that stack; each unwinding call
 * then sees the flag and gives the ended answer, whatever its dialog returned.
 */
#include "ui/dialog/UserPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <vector>

#include "ui/dialog/ChosenPath.h"
#include "ui/dialog/FolderChooser.h"
#include "ui/dialog/QtText.h"
#include "ui/dialog/WindowIds.h"

namespace {

// The icon sits in the high four bits of the type's low byte and the buttons in the low four, so
// each is masked out alone: MB_YESNO | MB_ICONWARNING is 0x34, which gives 0x30 here and 0x04 in
// MessageButtons.
QMessageBox::Icon MessageIcon(unsigned type)
{
    switch (type & 0xF0) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons MessageButtons(unsigned type)
{
    switch (type & 0x0F) {
    case MB_OKCANCEL: return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNOCANCEL: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO: return QMessageBox::Yes | QMessageBox::No;
    default: return QMessageBox::Ok;
    }
}

// The answer to every question once the program is ending.
int EndedAnswer(unsigned type)
{
    switch (type & 0x0F) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    default: return IDOK;
    }
}

// Opens no dialog, so no new event loop can start and hold up the end of the program.
class CEndedPrompts final : public IUserPrompts {
public:
    CString ChooseFolder(QWidget*, const CString&, const CString&, bool) override { return {}; }
    CString ChooseFile(QWidget*, const FileChoice&) override { return {}; }
    int ShowMessage(QWidget*, const CString&, const CString&, unsigned type) override { return EndedAnswer(type); }
};

// Read at two moments: by UserPrompts() before a question opens, and by CQtPrompts after one
// closes. Nothing sets it back to false.
bool g_bEnded = false;

// The questions open now, innermost last, for EndUserPrompts to close.
std::vector<QPointer<QDialog>>& OpenQuestions()
{
    static std::vector<QPointer<QDialog>> questions;
    return questions;
}

// exec() of a question that EndUserPrompts can close.
int Ask(QDialog& question)
{
    // A question asked while another is open runs inside that one's exec(), so the last pushed is
    // the first to finish and pop_back() removes the right entry.
    OpenQuestions().emplace_back(&question);
    const int result = question.exec();
    OpenQuestions().pop_back();
    return result;
}

// Qt's file dialogs keep their history in the user's QtProject.conf. The
// program keeps no settings: theirs go to a folder that is removed at exit.
void KeepDialogHistoryOutOfTheUsersSettings()
{
    static QTemporaryDir folder;
    // Runs once, from the constructor of CQtPrompts and so before its first dialog. The folder has
    // to be initialised first, because its path is read here. If it could not be made, the
    // settings are still pointed away from the user's own.
    static const bool redirected = [] {
        const QString path = folder.isValid() ? folder.path() : QStringLiteral("/nonexistent");
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, path);
        return true;
    }();
    (void)redirected;
}

class CQtPrompts final : public IUserPrompts {
public:
    CQtPrompts() { KeepDialogHistoryOutOfTheUsersSettings(); }

    CString ChooseFolder(QWidget* owner, const CString& title, const CString& startFolder, bool newFolderAllowed) override
    {
        CFolderChooser dialog(owner, ToQString(title), ToQString(startFolder), newFolderAllowed);
        // The flag is tested after Ask as well, since the program may have been asked to end while
        // the dialog was open; even an accepted folder is then dropped.
        if (Ask(dialog) != QDialog::Accepted || g_bEnded || dialog.ChosenFolder().isEmpty())
            return {};
        return ChosenPath(dialog.ChosenFolder());
    }

    CString ChooseFile(QWidget* owner, const FileChoice& choice) override
    {
        CChosenPathDialog dialog(owner);
        dialog.setAcceptMode(choice.m_bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        dialog.setFileMode(choice.m_bOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        dialog.setNameFilters(NameFilters(choice.m_strFilter));
        dialog.setDefaultSuffix(ToQString(choice.m_strDefExt));
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !choice.m_bOverwritePrompt);
        if (!choice.m_strFileName.IsEmpty())
            dialog.selectFile(ToQString(choice.m_strFileName));
        if (Ask(dialog) != QDialog::Accepted || g_bEnded || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.Chosen();
    }

    int ShowMessage(QWidget* owner, const CString& text, const CString& caption, unsigned type) override
    {
        QMessageBox box(MessageIcon(type), ToQString(caption), ToQString(text), MessageButtons(type), owner);
        const int answer = Ask(box);
        // A box closed by reject() was not answered with a button, and the switch below would turn
        // an unknown result into IDOK. Asking EndedAnswer first makes an MB_YESNO box give IDNO
        // instead.
        if (g_bEnded)
            return EndedAnswer(type);
        switch (answer) {
        case QMessageBox::Yes: return IDYES;
        case QMessageBox::No: return IDNO;
        case QMessageBox::Cancel: return IDCANCEL;
        default: return IDOK;
        }
    }
};

// Not owned: whoever installs it keeps it alive until it is replaced or set back to null.
IUserPrompts* g_pTestPrompts = nullptr;

}  // namespace

QStringList NameFilters(const CString& filter)
{
    const QStringList parts = ToQString(filter).split(u'|', Qt::SkipEmptyParts);
    QStringList filters;
    // Takes the parts in pairs and drops a last one without a partner. "Description
    // (*.a)|*.a|Other|*.b||" gives "Description (*.a)", which already shows its pattern, and
    // "Other (*.b)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << (parts[i].contains(u'(') ? parts[i] : parts[i] + " (" + parts[i + 1] + ")");
    return filters;
}

IUserPrompts& UserPrompts()
{
    static CQtPrompts qtPrompts;
    static CEndedPrompts endedPrompts;
    // Tested before the test prompts, so installed answers no longer count once the program is
    // ending.
    if (g_bEnded)
        return endedPrompts;
    return g_pTestPrompts ? *g_pTestPrompts : qtPrompts;
}

void EndUserPrompts()
{
    // Set before any dialog is rejected, so that the code waiting behind each exec() finds it when
    // it resumes.
    g_bEnded = true;
    // A copy: each closes when its loop next runs, the innermost first.
    const std::vector<QPointer<QDialog>> open = OpenQuestions();
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if (*it)
            (*it)->reject();
}

void SetUserPromptsForTests(IUserPrompts* prompts) { g_pTestPrompts = prompts; }

CString ProgramName() { return u"Tarvik"; }

int MessageBox(const CString& text, unsigned type)
{
    return UserPrompts().ShowMessage(QApplication::activeWindow(), text, ProgramName(), type);
}
