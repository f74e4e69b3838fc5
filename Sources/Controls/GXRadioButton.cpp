/*
 * Picks the cell that draws a radio button, native or skinned by the workspace's setting at that
 * moment, and hands it to the check box base class.
 */
#include "Sources/Controls/GXRadioButton.h"

#include "Sources/Environment/GXWorkspace.h"

#include <QStyle>

namespace {

std::unique_ptr<GXButtonCell> radioCell()
{
    if (GXRadioButton::cellClass() == GXRadioButton::CellClass::Native)
        return std::make_unique<GXNativeRadioButtonCell>();
    return std::make_unique<GXSharpRadioButtonCell>();
}

} // namespace

GXRadioButton::CellClass GXRadioButton::cellClass()
{
    return GXWorkspace::isNativeControls() ? CellClass::Native : CellClass::Skinned;
}

// Radio buttons of interface files always show a translated title.
GXRadioButton::GXRadioButton(const QString& title, QWidget* parent, Origin origin)
    : GXCheckBox(radioCell(), QStringLiteral("GX_radio_off"), QStyle::CT_RadioButton, title, parent, origin)
{
    // With this on, clicking the chosen button again leaves it chosen.
    setAutoExclusive(true);
}
