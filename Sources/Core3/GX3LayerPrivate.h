#pragma once

// The layer's state that its header keeps out of sight; for the layer's own
// source files only.

#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Core3/GX3Layer.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QRecursiveMutex>

struct GX3Layer::Private
{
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
