// The control gallery: a window with every control in its states.
//
//   control-gallery [--native | --skinned] [--dark | --light] [--screenshot FILE]
//
// With --screenshot the page is drawn once into FILE (PNG) and the program
// ends; it runs on the offscreen platform. Any Qt warning makes the exit
// status 1, so a run under the tests fails on a warning as on a crash.
// Built only into the control-gallery program.
#ifdef GLYPHEX_CONTROL_GALLERY

#include "Tests/Support/TestPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Sources/Controls/ControlGallery.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QImage>
#include <QPalette>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<int> warnings{0};
QtMessageHandler previousHandler = nullptr;

void countWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The offscreen platform says that it keeps no window size limits, and a
    // bare environment that it has no runtime folder: facts about where the
    // page runs, not faults of the page.
    const bool platformNote = message.startsWith(QLatin1String("This plugin does not support"))
                              || message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR"));
    if ((type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) && !platformNote)
        ++warnings;
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    previousHandler = qInstallMessageHandler(countWarnings);
    TestPaths::useSourceResources();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("control-gallery"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Every control of Glyphex in its states."));
    parser.addHelpOption();
    const QCommandLineOption native(QStringLiteral("native"), QStringLiteral("Draw through the desktop's style."));
    const QCommandLineOption skinned(QStringLiteral("skinned"), QStringLiteral("Draw with the application's skins."));
    const QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Dark appearance."));
    const QCommandLineOption light(QStringLiteral("light"), QStringLiteral("Light appearance."));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Write the page to FILE (PNG) and quit."),
                                        QStringLiteral("FILE"));
    parser.addOptions({native, skinned, dark, light, screenshot});
    parser.process(app);

    // The look is a setting read once per run: the gallery's own settings
    // file, so that the user's are never touched.
    QTemporaryDir settingsFolder;
    UserDefaults defaults(settingsFolder.filePath(QStringLiteral("gallery.conf")));
    if (parser.isSet(native) || parser.isSet(skinned))
        defaults.setBool(parser.isSet(native), QStringLiteral("GXNativeControls"));
    GXWorkspace::Locations locations;
    locations.defaults = &defaults;
    locations.container = settingsFolder.filePath(QStringLiteral("container"));
    GXWorkspace::setLocations(locations);
    if (parser.isSet(dark)) {
        GXEnvironment::setApplicationAppearance(GXEnvironment::darkAquaAppearanceName);
        // The desktop's style draws with the palette: a dark one for the dark look.
        QPalette palette = QApplication::palette();
        const auto grey = [](double white) { return QColor::fromRgbF(white, white, white); };
        palette.setColor(QPalette::Window, grey(0.24));
        palette.setColor(QPalette::WindowText, grey(0.79));
        palette.setColor(QPalette::Base, grey(0.16));
        palette.setColor(QPalette::AlternateBase, grey(0.2));
        palette.setColor(QPalette::Text, grey(0.79));
        palette.setColor(QPalette::Button, grey(0.3));
        palette.setColor(QPalette::ButtonText, grey(0.85));
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, grey(0.46));
        palette.setColor(QPalette::Disabled, QPalette::Text, grey(0.46));
        palette.setColor(QPalette::Disabled, QPalette::WindowText, grey(0.46));
        QApplication::setPalette(palette);
    } else if (parser.isSet(light)) {
        GXEnvironment::setApplicationAppearance(GXEnvironment::aquaAppearanceName);
    }

    QWidget* gallery = makeControlGallery();
    gallery->setWindowTitle(QStringLiteral("Glyphex controls (%1)")
                                .arg(GXWorkspace::isNativeControls() ? QStringLiteral("native")
                                                                     : QStringLiteral("skinned")));
    gallery->adjustSize();
    gallery->show();

    int status = 0;
    if (parser.isSet(screenshot)) {
        QApplication::processEvents();
        const qreal ratio = gallery->devicePixelRatioF();
        QImage image((QSizeF(gallery->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        gallery->render(&image);
        if (!image.save(parser.value(screenshot), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(parser.value(screenshot)));
            status = 2;
        }
    } else {
        status = app.exec();
    }
    delete gallery;
    if (warnings.load() > 0) {
        std::fprintf(stderr, "control-gallery: %d Qt warning(s)\n", warnings.load());
        return status ? status : 1;
    }
    return status;
}

#endif
