#pragma once

#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <utility>

class QObject;
class QWidget;

// The browser of the fill section's "Particles" page: the pictures chosen
// for spraying and the spray presets, shipped and the user's own. The style
// inspector makes one through the installed factory when the page first
// shows and keeps it as long as itself; with no factory installed the page
// stays empty.
class GXSprayPresetsBrowser
{
public:
    // What the browser calls back.
    struct Host
    {
        // The pictures chosen for spraying changed (the inspector's
        // sprayFillChange).
        std::function<void(const QStringList& dataRefs)> sprayFillChange;
        // A preset was chosen: its spray parameters.
        std::function<void(const QVariantMap& properties)> setParticlesForSelectedLayerWithDict;
        // Stores the selected layer's spray as a custom preset (the window's
        // saveCustomParticlesForSelectedLayer); false when nothing was stored.
        std::function<bool()> saveCustomParticlesForSelectedLayer;
    };
    // Makes the browser of a document window.
    using Factory = std::function<std::unique_ptr<GXSprayPresetsBrowser>(QObject* windowController, Host host)>;

    virtual ~GXSprayPresetsBrowser() = default;
    GXSprayPresetsBrowser(const GXSprayPresetsBrowser&) = delete;
    GXSprayPresetsBrowser& operator=(const GXSprayPresetsBrowser&) = delete;

    // The page's view; null while the browser has none. The page takes it
    // into its layout: whichever goes first, the page or the browser,
    // deletes it, so a browser keeps it behind a QPointer.
    virtual QWidget* browserView() const = 0;
    // Shows the selected layer's spray.
    virtual void updateControls() = 0;
    // The pictures selected for spraying.
    virtual QStringList selectedDataRefs() const = 0;
    // Lists the catalogue again from the folder of its selected item.
    virtual void reloadCatalogFromSelectedFolder() = 0;
    // The texture browser's particle picks: pictures added to or removed
    // from those selected for spraying (references relative to the
    // textures folder).
    virtual void addDataRefs(const QStringList& dataRefs) { (void)dataRefs; }
    virtual void removeDataRefs(const QStringList& dataRefs) { (void)dataRefs; }

    // The add button: the selected layer's spray becomes a custom preset,
    // then the catalogue is listed again so that it shows.
    void addCatalogItemButton()
    {
        if (m_host.saveCustomParticlesForSelectedLayer)
            m_host.saveCustomParticlesForSelectedLayer();
        reloadCatalogFromSelectedFolder();
    }

    const Host& host() const { return m_host; }

    // The application's factory; empty until one is installed.
    static void setFactory(Factory factory) { factoryStorage() = std::move(factory); }
    static const Factory& factory() { return factoryStorage(); }

protected:
    explicit GXSprayPresetsBrowser(Host host) : m_host(std::move(host)) {}

private:
    static Factory& factoryStorage()
    {
        static Factory stored;
        return stored;
    }

    Host m_host;
};
