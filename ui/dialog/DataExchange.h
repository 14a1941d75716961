#pragma once
// Data exchange between a dialog's members and its controls. Each DDX_
// routine either writes the member into the control (m_bSaveAndValidate
// false) or reads the control into the member (true). A value that cannot
// be read stops the exchange: UpdateData then returns false.

#include <QWidget>

#include "engine/platform/CString.h"

class CDialog;

class CDataExchange {
public:
    CDataExchange(CDialog* dialog, bool saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}

    CDialog* const m_pDlgWnd;
    const bool m_bSaveAndValidate;

    bool Failed() const { return m_bFailed; }
    void Fail() { m_bFailed = true; }
    // The control, or null (and the exchange failed) when the dialog has none of that id.
    QWidget* Control(int id);

private:
    bool m_bFailed = false;
};

// An edit box or a static text.
void DDX_Text(CDataExchange* pDX, int id, CString& value);
void DDX_Text(CDataExchange* pDX, int id, int& value);
void DDX_Check(CDataExchange* pDX, int id, bool& value);
// `id` starts the radio group; the value is the index of the selected button, -1 for none.
void DDX_Radio(CDataExchange* pDX, int id, int& value);

// Binds a member to the control's widget (on the first exchange of either direction).
template <class Widget>
void DDX_Control(CDataExchange* pDX, int id, Widget*& control)
{
    if (control || pDX->Failed())
        return;
    control = qobject_cast<Widget*>(pDX->Control(id));
    if (!control)
        pDX->Fail();
}
