#pragma once
// A dialog built from a template: its controls found by id, data exchange
// with its members, commands routed by id through its message map, the
// reports of a job delivered on its thread, and a system menu.
//
// A command is a click of a button, check box or radio button (its id),
// IDOK (Enter when no button is the default) or IDCANCEL (Esc, the close
// box). A command without an entry in the map goes to OnOK for IDOK and to
// OnCancel for IDCANCEL, and is dropped otherwise.

#include <QDialog>
#include <QMenu>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/platform/ReportTarget.h"
#include "ui/dialog/DataExchange.h"
#include "ui/dialog/DialogTemplate.h"
#include "ui/dialog/DialogUnits.h"
#include "ui/dialog/RadioGroup.h"
#include "ui/dialog/WindowIds.h"
#include "ui/dialog/WindowReportTarget.h"

class CDialog : public QDialog {
public:
    CDialog(int templateId, QWidget* parent);
    CDialog(DialogTemplate dialogTemplate, QWidget* parent);
    ~CDialog() override;

    // Builds the controls, runs OnInitDialog and shows the dialog without
    // waiting (unless it ended there); false when the template cannot be had.
    bool Create();
    // Create, then wait until the dialog ends; its result, or -1 when it could not be made.
    int DoModal();
    void EndDialog(int result);

    QWidget* GetDlgItem(int id) const;
    template <class Widget>
    Widget* GetItem(int id) const { return qobject_cast<Widget*>(GetDlgItem(id)); }
    // The widgets of the template's controls, in template order (statics included).
    const std::vector<QWidget*>& Controls() const { return m_ordered; }
    CRadioGroup* RadioGroup(int firstId);
    bool UpdateData(bool bSaveAndValidate = true);

    const CDialogUnits& Units() const { return *m_pUnits; }
    const DialogTemplate& Template() const { return *m_template; }
    QString TemplateError() const { return m_strTemplateError; }
    // Where a job started by this dialog reports.
    IReportTarget* ReportTarget() { return &m_reportTarget; }
    QMenu* GetSystemMenu() { return &m_systemMenu; }
    void AppendSystemMenuItem(unsigned id, const QString& text);

    // Routes one command as a click of control `id` would.
    void OnCommand(int id);

    // The program is asked to end (a stop signal): every dialog in DoModal
    // ends as its OnProgramEnding has it, the innermost first.
    static void EndModalDialogs();

protected:
    virtual bool OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnSysCommand(unsigned id);
    // Closes as Cancel does, asking nothing.
    virtual void OnProgramEnding() { EndDialog(IDCANCEL); }
    // Handles the reports already queued for this dialog, in order, at once.
    void DispatchQueuedReports();

    // The message map: each entry binds a command id or a report message to a handler.
    template <class Dialog>
    void OnCommandId(int id, void (Dialog::*handler)())
    {
        m_commands[id] = [this, handler] { (static_cast<Dialog*>(this)->*handler)(); };
    }
    template <class Dialog>
    void OnMessage(uint32_t message, void (Dialog::*handler)(const WorkerReport&))
    {
        m_messages[message] = [this, handler](const WorkerReport& report) { (static_cast<Dialog*>(this)->*handler)(report); };
    }

    void customEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void accept() override { OnCommand(IDOK); }
    void reject() override { OnCommand(IDCANCEL); }

private:
    bool Build();
    void BuildControls();
    bool DispatchReport();
    static std::vector<CDialog*>& ModalDialogs();
    void PressDefaultButton();

    std::optional<DialogTemplate> m_template;
    QString m_strTemplateError;
    std::unique_ptr<CDialogUnits> m_pUnits;
    std::map<int, QWidget*> m_controls;
    std::vector<QWidget*> m_ordered;
    std::vector<CRadioGroup> m_radioGroups;
    std::map<int, std::function<void()>> m_commands;
    std::map<uint32_t, std::function<void(const WorkerReport&)>> m_messages;
    QMenu m_systemMenu;
    CWindowReportTarget m_reportTarget{this};
    bool m_bEnded = false;
};
