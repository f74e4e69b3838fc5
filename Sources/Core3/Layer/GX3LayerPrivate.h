#pragma once

// The layer's state that its header keeps out of sight; for the layer's own
// source files only.

#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Core3/Layer/GX3Layer.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPointF>
#include <QSizeF>
#include <QRecursiveMutex>

#include <memory>

struct GX3Layer::Private
{
    // Made on first request when empty.
    QString identifier;
    // Cursor of the handle enumeration.
    quint64 iEnumerator = 0;
    quint64 jEnumerator = 0;
    std::shared_ptr<GX3DataSource> dataSource;
    QPointF originPoint{0.0, 0.0};
    QSizeF size{0.0, 0.0};
    QList<GXDot> rectTransformDots;
    std::shared_ptr<GX3DataProvider2D> dataProvider2D;
    std::shared_ptr<GX3DataProvider3D> dataProvider3D;
    std::shared_ptr<GX3StyleUnit2D> styleUnit2D;
    std::shared_ptr<GX3StyleUnit3D> styleUnit3D;
    bool is3D = false;
    double size3DScale = 1.0;
    // The reference size; -1 while unset.
    double dHeightMeter = -1.0;
    float depthMapMin = -1.0f;
    float depthMapMax = -1.0f;

    // The preview cache and the thumbnail tickets, under previewMutex.
    QMutex previewMutex;
    QHash<QString, QImage> previewCache;
    // The latest prepared thumbnail job. An entry under key_touchBar (a
    // null image until a job caches its image) tells that no style was
    // invalidated since that job was prepared.
    quint64 touchBarTicket = 0;

    // The two observations of the content source.
    KeyValue::Observation sourceCacheObservation;
    NotificationCenter::Observer sourceChangedObserver;

    // The layer object's own lock: a 2D export and the sample image hold it
    // while they read the style and the provider.
    QRecursiveMutex exportMonitor;
};
