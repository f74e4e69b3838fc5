#pragma once

// The application's palette switched between light and dark, for the tests
// of what follows the appearance.

#include "Sources/Environment/GXEnvironment.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

// No appearance chosen, so that the palette decides it; the palette made
// `light` (a window colour of 240 grey) at once, `dark` (30 grey) for the
// test to switch to, and the palette found at the start put back at the end.
struct LightAndDarkPalettes
{
    LightAndDarkPalettes()
        : original(QApplication::palette()),
          light(original),
          dark(original)
    {
        GXEnvironment::setApplicationAppearance(QString());
        light.setColor(QPalette::Window, QColor(240, 240, 240));
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        QApplication::setPalette(light);
    }
    ~LightAndDarkPalettes() { QApplication::setPalette(original); }
    LightAndDarkPalettes(const LightAndDarkPalettes&) = delete;
    LightAndDarkPalettes& operator=(const LightAndDarkPalettes&) = delete;

    const QPalette original;
    QPalette light;
    QPalette dark;
};
