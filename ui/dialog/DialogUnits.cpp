#include "ui/dialog/DialogUnits.h"

#include <QFontMetrics>
#include <cstdlib>

CDialogUnits::CDialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    // The average width of the Latin letters, rounded, as the platform's dialog manager measures it.
    const int alphabet = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_nBaseX = (alphabet / 26 + 1) / 2;
    m_nBaseY = metrics.height();
}

int CDialogUnits::Scale(int value, int base, int divisor)
{
    const int product = value * base;
    const int rounded = (std::abs(product) + divisor / 2) / divisor;
    return product < 0 ? -rounded : rounded;
}

QRect CDialogUnits::ToPixels(const QRect& units) const
{
    return {ToPixelsX(units.x()), ToPixelsY(units.y()), ToPixelsX(units.width()), ToPixelsY(units.height())};
}

QFont DialogFont(const QString& face, int points)
{
    // The platform's dialog face has no file of its own; DejaVu Sans has every
    // Cyrillic letter and is on every Debian system.
    QFont font(face == QLatin1String("MS Shell Dlg") ? QStringLiteral("DejaVu Sans") : face, points);
    font.setStyleHint(QFont::SansSerif);
    return font;
}
