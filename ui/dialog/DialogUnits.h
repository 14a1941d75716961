#pragma once
// Dialog units of a font: a horizontal unit is a quarter of the font's
// average character width, a vertical unit an eighth of its height.

#include <QFont>
#include <QRect>

class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);
    CDialogUnits(int baseX, int baseY) : m_nBaseX(baseX), m_nBaseY(baseY) {}

    int BaseX() const { return m_nBaseX; }
    int BaseY() const { return m_nBaseY; }
    int ToPixelsX(int units) const { return Scale(units, m_nBaseX, 4); }
    int ToPixelsY(int units) const { return Scale(units, m_nBaseY, 8); }
    QRect ToPixels(const QRect& units) const;

private:
    // value * base / divisor, rounded half away from zero.
    static int Scale(int value, int base, int divisor);

    int m_nBaseX;
    int m_nBaseY;
};

// The font a template names, as this platform has it.
QFont DialogFont(const QString& face, int points);
