#include "ui/dialog/Dialog.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPushButton>

#include "ui/dialog/ControlBuilder.h"

CDialog::CDialog(int templateId, QWidget* parent) : QDialog(parent)
{
    m_template = LoadDialogTemplate(templateId, &m_strTemplateError);
}

CDialog::CDialog(DialogTemplate dialogTemplate, QWidget* parent) : QDialog(parent), m_template(std::move(dialogTemplate)) {}

CDialog::~CDialog() = default;

bool CDialog::Create()
{
    m_bEnded = false;
    if (!m_pUnits && !Build())
        return false;
    if (!m_bEnded)
        show();
    return true;
}

int CDialog::DoModal()
{
    m_bEnded = false;
    // From the start: the initialisation may already ask the user.
    ModalDialogs().push_back(this);
    const bool built = m_pUnits || Build();
    // A dialog that ended in its initialisation is never shown.
    const int answer = !built ? -1 : m_bEnded ? result() : exec();
    ModalDialogs().pop_back();
    return answer;
}

std::vector<CDialog*>& CDialog::ModalDialogs()
{
    static std::vector<CDialog*> dialogs;
    return dialogs;
}

void CDialog::EndModalDialogs()
{
    // A copy: a dialog's ending may run code that opens or ends others.
    const std::vector<CDialog*> dialogs = ModalDialogs();
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        (*it)->OnProgramEnding();
}

bool CDialog::Build()
{
    if (!m_template)
        return false;
    const DialogTemplate& dialog = *m_template;
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (dialog.Has("caption"))
        flags |= Qt::WindowTitleHint;
    if (dialog.Has("sysmenu"))
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (dialog.Has("minimizebox"))
        flags |= Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);
    setWindowTitle(dialog.m_strCaption);
    setFont(DialogFont(dialog.m_strFontFace, dialog.m_nFontPoints));
    m_pUnits = std::make_unique<CDialogUnits>(font());
    BuildControls();
    // A dialog keeps the size of its template: no resizing, no maximizing.
    setFixedSize(m_pUnits->ToPixels(dialog.m_rect).size());
    OnInitDialog();
    return true;
}

void CDialog::BuildControls()
{
    bool previousWasRadio = false;
    for (const ControlTemplate& control : m_template->m_controls) {
        QWidget* widget = CreateControl(control, *m_pUnits, this);
        const int id = control.m_nId;
        m_ordered.push_back(widget);
        if (id != IDC_STATIC)
            m_controls[id] = widget;
        auto* button = qobject_cast<QAbstractButton*>(widget);
        if (button && id != IDC_STATIC)
            connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
        const bool radio = control.m_kind == ControlKind::RadioButton;
        if (radio && (control.Has("group") || !previousWasRadio)) {
            m_radioGroups.emplace_back(this);
            m_radioGroups.back().SetFirstId(id);
        }
        if (radio)
            m_radioGroups.back().Add(button);
        previousWasRadio = radio;
    }
}

void CDialog::EndDialog(int result)
{
    m_bEnded = true;
    QDialog::done(result);
}

QWidget* CDialog::GetDlgItem(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

CRadioGroup* CDialog::RadioGroup(int firstId)
{
    for (CRadioGroup& group : m_radioGroups)
        if (group.FirstId() == firstId)
            return &group;
    return nullptr;
}

bool CDialog::UpdateData(bool bSaveAndValidate)
{
    CDataExchange exchange(this, bSaveAndValidate);
    DoDataExchange(&exchange);
    return !exchange.Failed();
}

void CDialog::AppendSystemMenuItem(unsigned id, const QString& text)
{
    QAction* action = m_systemMenu.addAction(text);
    connect(action, &QAction::triggered, this, [this, id] { OnSysCommand(id); });
}

void CDialog::OnCommand(int id)
{
    if (const auto it = m_commands.find(id); it != m_commands.end())
        it->second();
    else if (id == IDOK)
        OnOK();
    else if (id == IDCANCEL)
        OnCancel();
}

bool CDialog::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK()
{
    if (UpdateData(true))
        EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnSysCommand(unsigned) {}

void CDialog::customEvent(QEvent*)
{
    // The only custom events of a dialog are the report target's wake-ups. The
    // event is not read: it was made on the job's thread, and Qt's hand-over is
    // invisible to the thread sanitizer. Each wake-up takes the oldest report;
    // a wake-up that finds none has had its report taken by an earlier one.
    DispatchReport();
}

bool CDialog::DispatchReport()
{
    WorkerReport report;
    if (!m_reportTarget.TakeNext(report))
        return false;
    if (const auto it = m_messages.find(report.message); it != m_messages.end())
        it->second(report);
    return true;
}

void CDialog::DispatchQueuedReports()
{
    // Their wake-ups, still to come, then find nothing.
    while (DispatchReport()) {
    }
}

void CDialog::keyPressEvent(QKeyEvent* event)
{
    const bool plain = event->modifiers() == Qt::NoModifier ||
                       (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        PressDefaultButton();
        return;
    }
    if (plain && event->key() == Qt::Key_Escape) {
        OnCommand(IDCANCEL);
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDialog::PressDefaultButton()
{
    // As on the platform's dialogs: the focused push button, else the template's
    // default button, else the command IDOK.
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    if (focused && !focused->isCheckable()) {
        focused->click();
        return;
    }
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->isDefault() && button->isVisible()) {
            if (button->isEnabled())
                button->click();
            return;
        }
    }
    OnCommand(IDOK);
}

void CDialog::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_systemMenu.isEmpty()) {
        event->ignore();
        return;
    }
    m_systemMenu.exec(event->globalPos());
}
