#pragma once

#include <QPalette>
#include <QString>

// The palettes the application's widgets take for the appearance chosen in
// the preferences: the desktop's own for the system appearance (none named),
// a dark one for the dark appearance and a light one for the light
// appearance, whatever the desktop's is. Every window and panel of the
// toolkit follows the application's palette, and the application's own
// drawing asks the appearance, so both agree both ways.
namespace GXAppearancePalettes {

// The palette for an appearance name (GXEnvironment's names), given the
// desktop's palette.
QPalette paletteForAppearance(const QString& appearanceName, const QPalette& desktop);

// Whether a palette draws dark: a dark window background.
bool isDark(const QPalette& palette);

} // namespace GXAppearancePalettes
