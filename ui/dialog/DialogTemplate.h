#pragma once
// A dialog template: the window and its controls, placed in dialog units.
// Templates are data (res/dialogs/<id>.json, compiled into the program);
// CDialog builds its widgets from one.

#include <QByteArray>
#include <QRect>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

enum class ControlKind { GroupBox, Label, Icon, Edit, PushButton, CheckBox, RadioButton, ProgressBar, ListView, TreeView };

struct ControlTemplate {
    int m_nId = -1;
    ControlKind m_kind = ControlKind::Label;
    QString m_strText;
    int m_nIcon = 0;  // icon controls: the icon's resource id
    QRect m_rect;     // dialog units
    QSet<QString> m_styles;

    bool Has(const QString& style) const { return m_styles.contains(style); }
};

struct DialogTemplate {
    int m_nId = 0;
    QString m_strCaption;
    QString m_strFontFace;
    int m_nFontPoints = 8;
    QRect m_rect;  // dialog units; the size is the client area
    QSet<QString> m_styles;
    std::vector<ControlTemplate> m_controls;

    bool Has(const QString& style) const { return m_styles.contains(style); }
    const ControlTemplate* Find(int id) const;
};

// Parses a template; on failure returns nothing and says why in `error`.
// Unknown kinds and styles are errors, so that a typo cannot pass unseen.
std::optional<DialogTemplate> ParseDialogTemplate(const QByteArray& json, QString* error);
// The template compiled into the program under :/dialogs/<id>.json.
std::optional<DialogTemplate> LoadDialogTemplate(int id, QString* error);
