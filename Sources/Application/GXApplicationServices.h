#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

class Document;

// What the application delegate needs of the platform application and of
// the windows that other parts of the application build. The running
// application hands in its Qt implementations; tests hand in doubles that
// record what was asked, in order.

// The platform application: appearance, the font and colour panels, the
// main menu, delayed work on the main loop, outside links.
class GXApplicationPlatform
{
public:
    struct MenuItem
    {
        QString title;
        QString action;
        int tag = 0;
    };

    virtual ~GXApplicationPlatform() = default;
    // An appearance name of GXEnvironment, or empty to follow the desktop.
    virtual void setAppearance(const QString& appearanceName) = 0;
    // The font panel's accessory: the web-font browser, or the small view
    // whose button turns it on.
    virtual void installFontPanelAccessory(bool webFontsBrowser) = 0;
    virtual void setColorPanelShowsAlpha(bool showsAlpha) = 0;
    // Appends a separator and the items to the main menu's second menu.
    virtual void appendAuthoringMenuItems(const QList<MenuItem>& items) = 0;
    virtual void performAfterDelay(int milliseconds, std::function<void()> work) = 0;
    // Opens an outside address in the desktop's browser.
    virtual bool openExternalURL(const QUrl& url) = 0;
    // Reads the version file at the address and tells the person whether a
    // newer version is out; `quietly` says nothing unless one is.
    virtual void checkVersionFile(const QUrl& url, bool quietly) = 0;
};

// The design gallery window.
class GXDesignGalleryController
{
public:
    virtual ~GXDesignGalleryController() = default;
    virtual bool isWindowVisible() const = 0;
    virtual void changeCatalogKindWithTag(int tag) = 0;
    virtual void showDialog() = 0;
    virtual void checkVersionsUpdate() = 0;
    // Index paths as (section, item).
    virtual void setNavigationSelection(const QList<QPair<int, int>>& indexPaths) = 0;
    virtual void scrollToSetID(const QString& setIdentifier) = 0;
};

// A document window's AI wizard.
class GXAIWizardController
{
public:
    virtual ~GXAIWizardController() = default;
    virtual bool isRequestInProgress() const = 0;
    virtual bool isWindowVisible() const = 0;
    // Asks the wizard to close; it answers the pending quit itself.
    virtual void performClose() = 0;
};
