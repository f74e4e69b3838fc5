#pragma once

#include "Platform/CoreImage/CIImage.h"

#include <QImage>
#include <QPoint>
#include <QSize>

#include <functional>

// An image whose pixels are drawn only when a render first reads them, on
// whichever thread that is (a render on another thread meanwhile waits for
// them), and kept from then on: the drawing leaves the thread that builds
// the recipe. `make` gives a picture of exactly `size` (as
// CIImage::imageWithQImage takes it, bottom-left corner at `origin`); a
// picture of another size reads as transparent. It must not touch anything
// another thread may change meanwhile.
CIImage ciImageDrawnOnFirstUse(const QSize& size, std::function<QImage()> make, const QPoint& origin = QPoint());
