#pragma once

#include "Sources/Application/GXApplicationServices.h"

// A toolkit that does nothing: for tests of the document controller that
// do not look at what it asks of the toolkit.
class NoApplicationPlatform : public GXApplicationPlatform
{
public:
    void setAppearance(const QString&) override {}
    void installFontPanelAccessory(bool) override {}
    void setColorPanelShowsAlpha(bool) override {}
    void appendAuthoringMenuItems(const QList<MenuItem>&) override {}
    void performAfterDelay(int, std::function<void()>) override {}
    bool openExternalURL(const QUrl&) override { return false; }
    void checkVersionFile(const QUrl&, bool) override {}
};
