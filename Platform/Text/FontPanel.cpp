/*
 * Links a panel to its managers: the shared panel is the shared manager's, a panel with no manager
 * set uses the shared one, and a destroyed panel is forgotten by its owner.
 */
#include "Platform/Text/FontPanel.h"

#include "Platform/Text/FontManager.h"

FontPanel* FontPanel::sharedFontPanel()
{
    return FontManager::sharedFontManager()->fontPanel(true);
}

bool FontPanel::sharedFontPanelExists()
{
    return FontManager::sharedFontManagerExists() && FontManager::sharedFontManager()->fontPanel(false);
}

FontPanel::~FontPanel()
{
    if (m_owner)
        m_owner->forgetPanel(this);
}

FontManager* FontPanel::fontManager() const
{
    return m_manager ? m_manager.data() : FontManager::sharedFontManager();
}

void FontPanel::setFontManager(FontManager* manager)
{
    m_manager = manager;
    fontManagerChanged();
}
