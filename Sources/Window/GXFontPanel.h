#pragma once

#include "Platform/Text/FontPanel.h"

// The application's font panel: the platform panel as it is; its accessory
// slot holds the web-font accessory. The entry point makes this the class of
// the shared font panel.
class GXFontPanel : public FontPanel
{
    Q_OBJECT
public:
    explicit GXFontPanel(QWidget* parent = nullptr);
    void reloadDefaultFontFamilies() override;
};
