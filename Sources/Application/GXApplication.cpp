#include "Sources/Application/GXApplication.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Text/FontManager.h"
#include "Sources/Environment/GXFontManager.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Core3/Core3ArchiveCoders.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Foundation/FoundationArchiveCoders.h"
#include "Sources/SVG/GXSVGImageRep.h"
#include "Sources/Window/GXEmptyDocumentWindow.h"
#include "Sources/Window/GXFontAccessoryController.h"
#include "Sources/Window/GXFontPanel.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLoggingCategory>
#include <QMessageBox>

Q_LOGGING_CATEGORY(lcApplication, "glyphex.application")

namespace GXApplication {

void installFontClasses()
{
    FontManager::setFontPanelFactory([]() -> FontPanel* { return new GXFontPanel; });
    FontManager::setFontManagerFactory([]() -> FontManager* { return new GXFontManager; });
    GXFontAccessoryController::installAccessoryControllerFactory();
}

QStringList documentArguments(const QStringList& arguments)
{
    // Qt's own options that take a value in the next argument.
    static const QStringList optionsWithValue = {
        QStringLiteral("-platform"), QStringLiteral("-platformpluginpath"), QStringLiteral("-platformtheme"),
        QStringLiteral("-style"), QStringLiteral("-stylesheet"), QStringLiteral("-display"),
        QStringLiteral("-geometry"), QStringLiteral("-qwindowgeometry"), QStringLiteral("-title"),
        QStringLiteral("-qwindowtitle"), QStringLiteral("-qwindowicon"), QStringLiteral("-session"),
        QStringLiteral("-name"), QStringLiteral("-plugin"), QStringLiteral("-qmljsdebugger"),
    };
    QStringList files;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && argument.startsWith(QLatin1Char('-'))) {
            if (optionsWithValue.contains(argument))
                ++i;
            continue;
        }
        files.append(QFileInfo(argument).absoluteFilePath());
    }
    return files;
}

int run(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Glyphex"));
    QApplication::setApplicationDisplayName(QStringLiteral("Glyphex"));
    QApplication::setOrganizationName(QStringLiteral("Glyphex"));
    QApplication::setApplicationVersion(QStringLiteral(GLYPHEX_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("glyphex"));

    const QString iconPath = ApplicationFolders::resourcePath(QStringLiteral("Icons/glyphex.png"));
    if (!iconPath.isEmpty())
        QApplication::setWindowIcon(QIcon(iconPath));
    else
        qCWarning(lcApplication) << "application icon not found";

    // Registrations that live in the static core library: referencing them
    // here keeps the linker from dropping them.
    registerCore3ArchiveCoders();
    registerFoundationArchiveCoders();
    GXSVGImageRep::load();
    GXFilterCatalog::registerAll();
    // Bindings name their transformers ("DegreeValueTransformer" for every dial).
    GXValueTransformers::registerNamedValueTransformers();

    // The main interface file's step: the shared font manager exists from
    // launch on and loads the web-font accessory's controller once.
    if (GXFontManager* fontManager = GXFontManager::sharedFontManager())
        fontManager->awakeFromNib();

    auto* window = new GXEmptyDocumentWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();

    // Opening documents comes with the document layer; until then say so
    // instead of silently dropping what the user asked for.
    const QStringList files = documentArguments(QApplication::arguments());
    if (!files.isEmpty()) {
        const QString message = QObject::tr("Opening documents is not supported yet:\n%1")
                                    .arg(files.join(QLatin1Char('\n')));
        qCWarning(lcApplication).noquote() << message;
        QMessageBox::information(window, QApplication::applicationDisplayName(), message);
    }
    return QApplication::exec();
}

} // namespace GXApplication
