#pragma once

#include "Platform/Animation/CALayer.h"
#include "Platform/CoreImage/Filters/CIBlendModes.h"
#include "Platform/Graphics/PictureBudget.h"

#include <QImage>
#include <QObject>
#include <QPainter>
#include <QRectF>
#include <QSet>
#include <QTransform>

#include <optional>
#include <unordered_map>

// Composites a layer tree with QPainter. Only the layers whose extent meets
// the area to repaint are drawn, and only those are asked for contents
// (displayIfNeeded()). Shadows and filtered contents are made once per
// contents and parameters and kept while they stay the same, and while the
// picture budget (PictureBudget) lets them: made again when they were let go.
class CARenderer
{
public:
    CARenderer();
    ~CARenderer();
    CARenderer(const CARenderer&) = delete;
    CARenderer& operator=(const CARenderer&) = delete;

    // What the last render() did: the layers that were drawn (not those
    // skipped as hidden, transparent or outside the area).
    struct Statistics
    {
        int drawnLayers = 0;
        int displayedLayers = 0;
        int shadowsMade = 0;
        int filteredContentsMade = 0;
        QList<const CALayer*> drawn;
    };

    // Draws `root`'s sublayers (and the root itself) through `rootToDevice`
    // (the root's coordinates to the painter's device) within `deviceArea`.
    // The painter's own transform is replaced and restored. An area taller
    // than kBandRows device pixels is composited band by band, each band
    // clipped to itself.
    void render(QPainter& painter, CALayer& root, const QTransform& rootToDevice, const QRectF& deviceArea);
    // The same in parts: the root's own body when `first` is 0, then its
    // sublayers in drawing order from `first`, each only once its contents
    // are ready (CALayer::isContentsReady). At the first one that meets the
    // area and is not ready, that one and up to `lookahead` more of those
    // still to come are asked to get ready (prepareContents) and the index
    // to go on from is returned; -1 once every sublayer is drawn.
    qsizetype renderFrom(QPainter& painter, CALayer& root, const QTransform& rootToDevice, const QRectF& deviceArea,
                         qsizetype first, int lookahead);

    // The drop shadow of `contents` (premultiplied pixels) blurred by
    // `radius` points at `scale` pixels per point, in `color`, with the
    // margin it adds on each side; any thread.
    static QImage makeShadowImage(const QImage& contents, const QColor& color, double radius, double scale,
                                  int* margin);
    // The blur's box width for a radius at a scale: shadows of one box are
    // the same pixels.
    static int shadowBox(double radius, double scale);

    // The toolkit hands the blending of a picture a hundred rows tall or
    // more to its worker threads and waits for them; for the pictures of a
    // canvas that hand-over costs more than the blending itself, so a frame
    // is composited in bands below that height, on the calling thread.
    static constexpr int kBandRows = 64;

    const Statistics& statistics() const { return m_statistics; }
    // How many layers have shadows or filtered contents kept; a layer's are
    // dropped when it goes.
    qsizetype keptLayerCount() const { return m_watched.size(); }
    // How many shadows are kept now.
    qsizetype keptShadowCount() const { return qsizetype(m_shadows.size()); }

    // QPainter's mode for an engine filter name; none for names it cannot
    // draw (those the engine knows are blended per pixel onto an image
    // target, the others drawn source over).
    static std::optional<QPainter::CompositionMode> compositionModeForFilter(const QString& name);

private:
    void renderBand(QPainter& painter, CALayer& root, const QTransform& rootToDevice, const QRectF& deviceArea);
    void renderLayer(QPainter& painter, CALayer& layer, const QTransform& toDevice, const QRectF& deviceArea);
    void drawLayerBody(QPainter& painter, CALayer& layer, const QTransform& toDevice, const QRectF& deviceArea,
                       bool withSublayers = true);
    void drawShadow(QPainter& painter, const CALayer& layer, const QTransform& toDevice);
    const QImage& shadowImage(const CALayer& layer);
    // The contents through the layer's filters (the contents themselves for
    // a layer without filters).
    QImage filteredContents(const CALayer& layer);
    static void blendOntoTarget(QPainter& painter, const QRect& area, const QImage& group,
                                CIBlendModes::PixelFunction pixel, float opacity);

    struct ShadowEntry
    {
        qint64 contentsKey = 0;
        QRgb color = 0;
        double radius = 0.0;
        int box = 0;
        QImage image;
        int margin = 0;
        PictureBudget::Id budgetId = 0;
    };
    // Node-based: an entry stays where it is while others come and go (the
    // budget may let one go while another is drawn).
    std::unordered_map<const CALayer*, ShadowEntry> m_shadows;
    struct FilteredEntry
    {
        qint64 contentsKey = 0;
        quint64 revision = 0;
        QImage image;
        PictureBudget::Id budgetId = 0;
    };
    std::unordered_map<const CALayer*, FilteredEntry> m_filtered;
    // Declares a kept picture; the budget's release drops the entry.
    PictureBudget::Id declareShadow(const CALayer* layer, const QImage& image);
    PictureBudget::Id declareFiltered(const CALayer* layer, const QImage& image);
    void forget(const CALayer* layer);
    // Drops a layer's kept pictures when the layer goes.
    void forgetWhenDestroyed(const CALayer& layer);
    QSet<const CALayer*> m_watched;
    // Ends the watch when the renderer goes first.
    QObject m_watchContext;
    Statistics m_statistics;
    // The layers counted in this render's statistics: a layer that meets
    // several bands is counted once.
    QSet<const CALayer*> m_drawnThisRender;
};
