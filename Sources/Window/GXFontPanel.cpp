/*
 * Passes construction and the default-family reload straight to the platform panel.
 */
#include "Sources/Window/GXFontPanel.h"

GXFontPanel::GXFontPanel(QWidget* parent)
    : FontPanel(parent)
{
}

void GXFontPanel::reloadDefaultFontFamilies()
{
    FontPanel::reloadDefaultFontFamilies();
}
