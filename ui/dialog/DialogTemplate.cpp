/*
 * Turns the JSON text of a dialog template into a DialogTemplate, or into nothing plus a reason.
 * LoadDialogTemplate reads the resource and hands its bytes to ParseDialogTemplate, which lets a
 * CParser walk the top-level object: the dialog's font, rectangle and styles first, then its
 * controls in array order. The first check that fails ends the walk, so a caller gets a whole
 * template or none.
 */
#include "ui/dialog/DialogTemplate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>
#include <utility>

namespace {

// Names are matched exactly, case included. The size in the type has to follow the entries: a
// spare element would have a null name, which equals a missing "kind".
const std::array<std::pair<const char*, ControlKind>, 10> kKinds{{
    {"groupbox", ControlKind::GroupBox},
    {"label", ControlKind::Label},
    {"icon", ControlKind::Icon},
    {"edit", ControlKind::Edit},
    {"button", ControlKind::PushButton},
    {"checkbox", ControlKind::CheckBox},
    {"radio", ControlKind::RadioButton},
    {"progress", ControlKind::ProgressBar},
    {"listview", ControlKind::ListView},
    {"treeview", ControlKind::TreeView},
}};

const QSet<QString> kDialogStyles{"popup", "caption", "sysmenu", "minimizebox", "modalframe", "appwindow"};
// One set serves all kinds. The groups say where a style is meant, but the parser does not compare
// it with the control's kind: "smooth" on a label is accepted.
const QSet<QString> kControlStyles{
    "hidden", "disabled", "group",                         // every control
    "readonly", "autohscroll",                             // edits
    "default", "picture", "center", "pushlike",            // buttons
    "noprefix",                                            // labels
    "smooth", "border",                                    // progress bars, lists, trees
    "report", "noheader", "showselalways",                 // lists
    "hasbuttons", "haslines", "linesatroot", "hscroll",    // trees
};

class CParser {
public:
    explicit CParser(QString* error) : m_pError(error) {}

    // Keeps only the first reason and returns false, so that a check can report and fail in one
    // statement. Without an error string the failure is still returned, just unexplained.
    bool Fail(const QString& why)
    {
        if (m_pError && m_pError->isEmpty())
            *m_pError = why;
        return false;
    }

    bool Rect(const QJsonObject& object, QRect& rect, const QString& where)
    {
        // A missing "rect" reads as an empty array and so fails the count check instead of passing
        // as a zero rectangle.
        const QJsonArray values = object.value("rect").toArray();
        if (values.size() != 4)
            return Fail(where + ": \"rect\" needs four numbers");
        for (const QJsonValue& value : values)
            if (!value.isDouble() || value.toDouble() < 0)
                return Fail(where + ": \"rect\" holds something other than a number of units");
        // The order is x, y, width, height: [7, 10, 50, 14] lies at 7,10 and is 50 units wide and
        // 14 high.
        rect = QRect(values[0].toInt(), values[1].toInt(), values[2].toInt(), values[3].toInt());
        return true;
    }

    bool Styles(const QJsonObject& object, const QSet<QString>& known, QSet<QString>& styles, const QString& where)
    {
        // A missing list is no error, and a style named twice counts once.
        for (const QJsonValue& value : object.value("styles").toArray()) {
            const QString style = value.toString();
            if (!known.contains(style))
                return Fail(where + ": unknown style \"" + style + "\"");
            styles.insert(style);
        }
        return true;
    }

    bool Kind(const QJsonObject& object, ControlKind& kind, const QString& where)
    {
        const QString name = object.value("kind").toString();
        for (const auto& [text, value] : kKinds) {
            if (name == QLatin1String(text)) {
                kind = value;
                return true;
            }
        }
        return Fail(where + ": unknown kind \"" + name + "\"");
    }

    bool Control(const QJsonObject& object, int index, ControlTemplate& control)
    {
        const QString where = QStringLiteral("control %1").arg(index);
        if (!object.value("id").isDouble())
            return Fail(where + ": \"id\" is missing");
        control.m_nId = object.value("id").toInt();
        control.m_strText = object.value("text").toString();
        control.m_nIcon = object.value("icon").toInt();
        // The chain stops at the first failure, so a bad kind is reported before a bad rectangle,
        // and that before an unknown style.
        return Kind(object, control.m_kind, where) && Rect(object, control.m_rect, where) &&
               Styles(object, kControlStyles, control.m_styles, where);
    }

    std::optional<DialogTemplate> Dialog(const QJsonObject& object)
    {
        DialogTemplate dialog;
        dialog.m_nId = object.value("id").toInt();
        dialog.m_strCaption = object.value("caption").toString();
        const QJsonObject font = object.value("font").toObject();
        dialog.m_strFontFace = font.value("face").toString();
        // A missing size reads as 0 and replaces the member's default of 8, so the check below
        // refuses a template that leaves it out.
        dialog.m_nFontPoints = font.value("points").toInt();
        if (dialog.m_strFontFace.isEmpty() || dialog.m_nFontPoints <= 0) {
            Fail("the dialog needs a font face and a point size");
            return std::nullopt;
        }
        if (!Rect(object, dialog.m_rect, "dialog") || !Styles(object, kDialogStyles, dialog.m_styles, "dialog"))
            return std::nullopt;
        const QJsonArray controls = object.value("controls").toArray();
        for (int i = 0; i < controls.size(); ++i) {
            ControlTemplate control;
            if (!Control(controls[i].toObject(), i, control))
                return std::nullopt;
            // Any number of controls may share -1. Find sees only the controls added so far, so
            // the later one is blamed: ids 5, -1, -1, 5 fail at control 3, counted from 0.
            if (control.m_nId != -1 && dialog.Find(control.m_nId)) {
                Fail(QStringLiteral("control %1: id %2 is used twice").arg(i).arg(control.m_nId));
                return std::nullopt;
            }
            dialog.m_controls.push_back(std::move(control));
        }
        return dialog;
    }

private:
    QString* m_pError;
};

}  // namespace

// The pointer leads into m_controls and holds only until that vector changes. For -1 it gives the
// first control with that id.
const ControlTemplate* DialogTemplate::Find(int id) const
{
    for (const ControlTemplate& control : m_controls)
        if (control.m_nId == id)
            return &control;
    return nullptr;
}

std::optional<DialogTemplate> ParseDialogTemplate(const QByteArray& json, QString* error)
{
    // Cleared first because Fail keeps text that is already there: a reason left from an earlier
    // call would hide the new one.
    if (error)
        error->clear();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    CParser parser(error);
    // A failed parse leaves a null document, which is no object either, so one test covers both
    // cases.
    if (!document.isObject()) {
        parser.Fail("not a template: " + parseError.errorString());
        return std::nullopt;
    }
    return parser.Dialog(document.object());
}

std::optional<DialogTemplate> LoadDialogTemplate(int id, QString* error)
{
    QFile file(QStringLiteral(":/dialogs/%1.json").arg(id));
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("no dialog template %1").arg(id);
        return std::nullopt;
    }
    return ParseDialogTemplate(file.readAll(), error);
}
