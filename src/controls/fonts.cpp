/*
 * Builds the two designed fonts at 11 pixels from ordered family lists. Qt takes the first family
 * this machine has, so each list runs from the designed face down to DejaVu fallbacks.
 */
#include "fonts.h"

#include <QStringList>

namespace {

QFont designedFont(const QStringList &families)
{
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(11);
    return font;
}

} // namespace

QFont tahomaFont()
{
    return designedFont({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                         QStringLiteral("DejaVu Sans")});
}

QFont msSansSerifFont()
{
    return designedFont({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                         QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
}
