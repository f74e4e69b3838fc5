#pragma once

// The animation of the movie benchmarks (bench/compare-ffmpeg.sh,
// bench/compare-convert.sh, bench/MovieExportBench.cpp): the styled text
// layer of TextEffectsLayer.h in a document of the given pixel size, moving
// from the left half to the right over `seconds` (two key frames).
#include "TextEffectsLayer.h"

#include "Sources/Core3/Animation/GXRecorder.h"
#include "Sources/Core3/Document/GX3Document.h"

#include <QImage>
#include <QPainter>

#include <memory>

namespace movieexport {

inline std::unique_ptr<GX3Document> makeDocument(QSize size, double seconds)
{
    auto document = std::make_unique<GX3Document>();
    document->setWritesPreviews(false);
    document->setSize(QSizeF(size));
    const QRectF layerRect(size.width() * 0.05, size.height() * 0.3, size.width() * 0.5, size.height() * 0.4);
    std::shared_ptr<GX3Layer> layer(texteffects::makeLayer(layerRect, texteffects::Sizes()).release());
    document->addLayer(layer);
    document->addTimelinePoint(seconds);
    document->addTimelinePoint(seconds);
    document->setValueWithKeyPathForLayer(layer->originPoint() + QPointF(size.width() * 0.4, 0),
                                          QStringLiteral("originPoint"), layer.get());
    document->stopRecording(nullptr);
    return document;
}

// Frame `index` at `fps` over white, the animation's samples applied first
// (frames are asked for in order from 0).
inline QImage renderFrame(GX3Document& document, QSize size, int index, double fps, double* previousTime)
{
    GXRecorder* recorder = document.recorder();
    if (index == 0)
        recorder->setupForExport(document);
    const double time = std::min(float(recorder->duration()), float(index) / float(fps));
    GXRecorder::applySamples(document, recorder->samplesForTime(time, *previousTime));
    *previousTime = time;
    const QSizeF documentSize = document.size();
    const double scale = size.height() / documentSize.height();
    const QRectF rect(0, 0, size.width(), size.height());
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    const QImage rendered = document.renderImageWithSize(documentSize, scale, rect, nullptr, rect);
    if (rendered.isNull())
        return {};
    QPainter painter(&frame);
    painter.drawImage(rect, rendered);
    return frame;
}

} // namespace movieexport
