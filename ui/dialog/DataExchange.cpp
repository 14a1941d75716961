/*
 * Copies values between a dialog's members and its widgets, in the direction the exchange object
 * carries. CDialog::UpdateData creates that object, passes it through DoDataExchange and returns
 * whether it failed. Failure is sticky: after the first one every later routine returns at once,
 * but members already read keep their new values.
 */
#include "ui/dialog/DataExchange.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include "ui/dialog/Dialog.h"
#include "ui/dialog/QtText.h"

QWidget* CDataExchange::Control(int id)
{
    QWidget* widget = m_pDlgWnd->GetDlgItem(id);
    if (!widget)
        Fail();
    return widget;
}

namespace {

template <class Widget>
Widget* Typed(CDataExchange* pDX, int id)
{
    if (pDX->Failed())
        return nullptr;
    // Fails both for an unknown id and for a widget of another class, so callers need only test
    // for null.
    auto* widget = qobject_cast<Widget*>(pDX->Control(id));
    if (!widget)
        pDX->Fail();
    return widget;
}

}  // namespace

void DDX_Text(CDataExchange* pDX, int id, CString& value)
{
    // A static text exchanges its text as an edit box does.
    if (auto* label = qobject_cast<QLabel*>(pDX->m_pDlgWnd->GetDlgItem(id)); label && !pDX->Failed()) {
        if (pDX->m_bSaveAndValidate)
            value = FromQString(label->text());
        else
            label->setText(ToQString(value));
        return;
    }
    auto* edit = Typed<QLineEdit>(pDX, id);
    if (!edit)
        return;
    if (pDX->m_bSaveAndValidate)
        value = FromQString(edit->text());
    else
        edit->setText(ToQString(value));
}

void DDX_Text(CDataExchange* pDX, int id, int& value)
{
    auto* edit = Typed<QLineEdit>(pDX, id);
    if (!edit)
        return;
    if (!pDX->m_bSaveAndValidate) {
        edit->setText(QString::number(value));
        return;
    }
    bool ok = false;
    // Spaces around the number are accepted, so " 42 " reads as 42. Empty text, "12a" or a number
    // too large for int fails the exchange and leaves the member as it was.
    const int number = edit->text().trimmed().toInt(&ok);
    if (ok)
        value = number;
    else
        pDX->Fail();
}

void DDX_Check(CDataExchange* pDX, int id, bool& value)
{
    // The common base class lets check boxes and checkable push buttons share this routine.
    auto* box = Typed<QAbstractButton>(pDX, id);
    if (!box)
        return;
    if (!pDX->m_bSaveAndValidate)
        box->setChecked(value);
    else if (value != box->isChecked())
        value = box->isChecked();  // written only on a change: a job may read the member meanwhile
}

void DDX_Radio(CDataExchange* pDX, int id, int& value)
{
    if (pDX->Failed())
        return;
    // Found only by the id of the group's first button, as BuildControls recorded it; the id of a
    // later button fails the exchange.
    CRadioGroup* group = pDX->m_pDlgWnd->RadioGroup(id);
    if (!group)
        pDX->Fail();
    else if (pDX->m_bSaveAndValidate)
        value = group->Selected();
    else
        group->Select(value);
}
