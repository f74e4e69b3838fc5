#pragma once

#include <QHash>
#include <QImage>
#include <QString>

// The process-wide cache of template images by name, filled, read and
// emptied by the image additions. Created empty at program load and never
// released. Used on the main thread only.
QHash<QString, QImage>& templateImageCache();
