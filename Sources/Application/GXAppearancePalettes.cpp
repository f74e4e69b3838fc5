/*
 * Picks the widget palette for an appearance name by testing how light the desktop's window
 * background is. A desktop palette that already suits the requested appearance comes back
 * unchanged, so its own accents survive; otherwise a fixed dark palette or a light substitute
 * takes its place. Nothing is stored or applied here: the caller passes the desktop's palette in
 * and installs the result.
 */
#include "Sources/Application/GXAppearancePalettes.h"

#include "Sources/Environment/GXEnvironment.h"

#include <QApplication>
#include <QColor>
#include <QStyle>

namespace GXAppearancePalettes {

namespace {

// Level runs from 0 to 255, so 61 gives the panels' 61/255 = 0.24.
QColor appearanceGrey(int level)
{
    return QColor(level, level, level);
}

// Greys of the application's dark theme colours (the panels' 0.24 and the
// text's 0.79 and lighter), with the application's highlight.
QPalette darkPalette()
{
    QPalette palette;
    const QColor text = appearanceGrey(226);
    const QColor disabledText = appearanceGrey(130);
    palette.setColor(QPalette::Window, appearanceGrey(61));
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, appearanceGrey(38));
    palette.setColor(QPalette::AlternateBase, appearanceGrey(50));
    palette.setColor(QPalette::ToolTipBase, appearanceGrey(50));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, appearanceGrey(150));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, appearanceGrey(72));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, appearanceGrey(100));
    palette.setColor(QPalette::Midlight, appearanceGrey(84));
    palette.setColor(QPalette::Mid, appearanceGrey(48));
    palette.setColor(QPalette::Dark, appearanceGrey(30));
    palette.setColor(QPalette::Shadow, appearanceGrey(12));
    palette.setColor(QPalette::Highlight, QColor(62, 134, 207));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(110, 170, 240));
    palette.setColor(QPalette::LinkVisited, QColor(170, 140, 240));
    // setColor without a group writes all groups, so these Disabled entries must come after the
    // general ones or they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Base, appearanceGrey(50));
    palette.setColor(QPalette::Disabled, QPalette::Button, appearanceGrey(60));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, appearanceGrey(90));
    return palette;
}

QPalette lightPalette(const QPalette& desktop)
{
    if (!isDark(desktop))
        return desktop;
    // The style's own palette is its light one; when even that is dark, the
    // toolkit's plain palette is.
    if (const QStyle* style = qApp ? QApplication::style() : nullptr) {
        const QPalette standard = style->standardPalette();
        if (!isDark(standard))
            return standard;
    }
    // Qt derives the other roles from this one button colour: a light grey yields dark text on a
    // light window.
    return QPalette(appearanceGrey(236));
}

} // namespace

bool isDark(const QPalette& palette)
{
    // Exactly 0.5 counts as light; grey 61 gives 0.24 and is dark, grey 236 gives 0.93 and is not.
    return palette.color(QPalette::Active, QPalette::Window).lightnessF() < 0.5;
}

QPalette paletteForAppearance(const QString& appearanceName, const QPalette& desktop)
{
    if (appearanceName == GXEnvironment::darkAquaAppearanceName
        || appearanceName == GXEnvironment::vibrantDarkAppearanceName)
        return isDark(desktop) ? desktop : darkPalette();
    if (appearanceName.isEmpty())
        return desktop;
    // Any other name, even an unknown one, ends up light.
    return lightPalette(desktop);
}

} // namespace GXAppearancePalettes
