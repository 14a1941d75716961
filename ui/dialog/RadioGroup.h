#pragma once
// The radio buttons of one template group, selected by index.

#include <QAbstractButton>
#include <QButtonGroup>
#include <vector>

class CRadioGroup {
public:
    explicit CRadioGroup(QObject* owner) : m_pButtons(new QButtonGroup(owner)) {}

    void Add(QAbstractButton* button) { m_pButtons->addButton(button, static_cast<int>(m_pButtons->buttons().size())); }
    int FirstId() const { return m_nFirstId; }
    void SetFirstId(int id) { m_nFirstId = id; }
    // -1 when none is selected.
    int Selected() const { return m_pButtons->checkedId(); }
    void Select(int index)
    {
        m_pButtons->setExclusive(false);  // so that -1 can clear every button
        for (QAbstractButton* button : m_pButtons->buttons())
            button->setChecked(m_pButtons->id(button) == index);
        m_pButtons->setExclusive(true);
    }

private:
    QButtonGroup* m_pButtons;
    int m_nFirstId = -1;
};
