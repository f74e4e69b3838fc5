#pragma once

#include "Sources/Core3/Gallery/GXGalleryVersionCheck.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class GXDesignGalleryController;
class GXNewsWindowController;
class GXTemplatesManager;

// The design gallery's version check with the news window: the decision of
// GXGalleryVersionCheck, the news dialog over the gallery (or the main
// window while the gallery is hidden), and, when the user clicks a design
// set in the news page, the gallery brought forward on the Online Store and
// scrolled to that set.
//
// The gallery makes one and calls checkVersionsUpdate() when its window has
// been laid out and shown, and when the application asks it to check.
class GXGalleryNewsPrompts : public QObject
{
    Q_OBJECT

public:
    static constexpr int kNavigationDelayMilliseconds = 500;
    static constexpr int kScrollDelayMilliseconds = 1000;

    // `galleryWindow` is the gallery's window; `refreshCollectionData` its
    // sections' refresh pass; `mainWindow` the application's main window.
    GXGalleryNewsPrompts(GXDesignGalleryController& gallery, QWidget* galleryWindow, GXGalleryVersionCatalog& catalog,
                         std::function<void()> refreshCollectionData, std::function<QWidget*()> mainWindow,
                         QObject* parent = nullptr);
    ~GXGalleryNewsPrompts() override;

    void checkVersionsUpdate() { m_check->checkVersionsUpdate(); }
    GXGalleryVersionCheck& versionCheck() const { return *m_check; }

    // The news window used; the process's shared one unless set (tests).
    void setNewsWindow(GXNewsWindowController* news) { m_news = news; }
    GXNewsWindowController* newsWindow() const;

    // Algorithm of the news dialog: over the gallery when visible, else over
    // the main window, else not at all.
    void showNewsDialog(const QString& versionText, bool allowSubscribeForm);
    void showRequestSetDialog();
    // The gallery comes forward on the store and scrolls to the set.
    void bringForwardSet(const QString& setId);

private:
    QWidget* hostWindow() const;

    GXDesignGalleryController& m_gallery;
    QPointer<QWidget> m_galleryWindow;
    std::function<QWidget*()> m_mainWindow;
    QPointer<GXNewsWindowController> m_news;
    std::unique_ptr<GXGalleryVersionCheck> m_check;
};
