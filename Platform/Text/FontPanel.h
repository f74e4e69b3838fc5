#pragma once

#include <QFont>
#include <QPointer>

class FontManager;

// What the font manager needs of a font panel: show the selection's font,
// and convert a font the way the user's last change in the panel asks.
// The panel itself is a window, so it belongs to the user interface, which
// installs its class through FontManager::setFontPanelFactory at start-up;
// a process without one (a tool, a test of the text stand-ins) has no panel.
//
// A panel sends its changes with FontManager::modifyFontViaPanel(this). One
// panel per manager: the manager that made a panel keeps it and deletes it
// with itself; a panel deleted earlier leaves that manager without one.
class FontPanel
{
public:
    // The shared manager's panel, made through the factory on the first
    // request; nullptr without a factory.
    static FontPanel* sharedFontPanel();
    static bool sharedFontPanelExists();

    virtual ~FontPanel();

    // The manager the panel sends changes to (the shared one until set).
    FontManager* fontManager() const;
    void setFontManager(FontManager* manager);

    // Shows a font as the selection's font, without changing any text.
    virtual void setPanelFont(const QFont& font, bool isMultiple) = 0;
    // The font the panel's last change makes of `font`: only the attribute
    // the user changed is converted.
    virtual QFont panelConvertFont(const QFont& font) const = 0;

protected:
    FontPanel() = default;
    // After setFontManager(): the panel lists the new manager's fonts.
    virtual void fontManagerChanged() {}

private:
    friend class FontManager;

    QPointer<FontManager> m_manager;
    QPointer<FontManager> m_owner; // the manager that made the panel and keeps it
};
