// The application started as it runs, offscreen, with a document: every
// place where the document controller, the document or its window is handed
// a service is filled by a production object, or it is one of the held
// places that ARCHITECTURE.md lists — and a listed place is really empty.
#include "Sources/Application/GXApplication.h"

#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Application/GXApplicationUI.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GX3DocumentServices.h"
#include "Sources/Window/Content/GXContentSourceController.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Sources/Window/Textures/GXSprayPresetsBrowser.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/TestPaths.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QFile>
#include <QRegularExpression>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

namespace {

// The names of the held places: the backticked names before the colon of
// each item of the "Held places" section.
QStringList heldPlaces(bool* found)
{
    QFile file(TestPaths::source(QStringLiteral("ARCHITECTURE.md")));
    *found = false;
    // An unreadable file leaves found false, just like a missing section, so the caller can tell
    // both from a section that lists nothing.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    // The line breaks on both sides tie the match to a whole heading line, so the same words
    // inside a sentence are not taken for it.
    const qsizetype start = text.indexOf(QStringLiteral("\n## Held places\n"));
    if (start < 0)
        return {};
    *found = true;
    // Searching from start + 1 skips the line break before the section's own heading, which would
    // otherwise match at once and leave an empty section. A "###" heading does not match, so
    // subsections stay inside.
    const qsizetype end = text.indexOf(QStringLiteral("\n## "), start + 1);
    const QString section = text.mid(start, end < 0 ? -1 : end - start);
    QStringList names;
    static const QRegularExpression name(QStringLiteral("`([A-Za-z0-9_]+)`"));
    for (const QString& line : section.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("- `")))
            continue;
        // Cutting at the first colon keeps names in the explanation out: "- `A`, `B`: replaces
        // `C`" gives A and B. Without a colon indexOf gives -1, and left then returns the whole
        // line.
        const QString head = line.left(line.indexOf(QLatin1Char(':')));
        for (const QRegularExpressionMatch& match : name.globalMatch(head))
            names.append(match.captured(1));
    }
    return names;
}

// One place to check: the name it would have in ARCHITECTURE.md and whether the running
// application has filled it.
struct Slot
{
    const char* name;
    bool filled;
};

class GXServiceSlotsTest : public WindowRoadTest
{
};

} // namespace

// Compares the application with the document in both directions, so filling a place, emptying one
// or renaming one fails until the list agrees.
TEST_F(GXServiceSlotsTest, EverySlotIsFilledOrAHeldPlace)
{
    GX3Document design;
    design.setWritesPreviews(false);
    design.setSize(QSizeF(300, 200));
    design.addLayer(core3test::rectangleLayer(QRectF(20, 20, 100, 80)));
    const QString path = save(design, QStringLiteral("Slots.gyx4"));
    ASSERT_FALSE(path.isEmpty());

    GXApplication::Session session;
    session.launch({{path}, {}});
    GXApplicationUI& ui = session.ui();
    // Files open from the event loop, read on a worker thread.
    QDeadlineTimer deadline(60000);
    // Runs the event loop in short slices so the opening can finish. If the minute runs out, the
    // document lookup below fails instead of the test hanging.
    while (ui.isOpeningFiles() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    GX3DocumentController& controller = ui.controller();
    auto* document = qobject_cast<GX3Document*>(controller.documentForURL(path));
    ASSERT_NE(document, nullptr);
    GXWindowController* window = ui.windowForDocument(document);
    ASSERT_NE(window, nullptr);

    // The values are read once, at this point, so the document and its window have to exist first.
    const Slot places[] = {
        // The application's document controller.
        {"GXDesignGalleryController", controller.designGallery() != nullptr},
        {"GXPreferencesWindowController", controller.preferencesWindow() != nullptr},
        {"GXAIWizardController", controller.hasAIWizardLookup()},
        {"GX3Renderer3DInterface", controller.hasRenderer3DFactory()},
        // The document.
        {"GX3DocumentWindowInterface",
         document->windowController() == static_cast<GX3DocumentWindowInterface*>(window)},
        {"GXDesignGalleryInterface", document->designGallery() != nullptr},
        {"GXAIStore", document->aiStore() != nullptr},
        // The window.
        {"GXAIWizardWindowController", window->hasAIWizardFactory()},
        {"GXEditIconsController", window->editIconsController() != nullptr},
        {"GX3MaterialUnitController", window->materialPane() != nullptr},
        {"GXTextureBrowser", GXWindowController::sharedTextureBrowserForWindowController(window)
                                 && window->styleController()->textureBrowser()},
        {"GXSprayPresetsBrowser", bool(GXSprayPresetsBrowser::factory())},
        {"GXContentBrowserController", window->contentSourceController()->hasBrowserFactory()},
    };

    bool found = false;
    const QStringList held = heldPlaces(&found);
    // Without this check a missing section would look like an empty list, and the failures would
    // blame the individual places.
    ASSERT_TRUE(found) << "ARCHITECTURE.md has no \"Held places\" section";
    QStringList known;
    for (const Slot& slot : places) {
        const QString name = QString::fromLatin1(slot.name);
        known.append(name);
        // A filled place must not be listed and an empty one must be, so exactly one of the two
        // conditions holds for each slot.
        if (slot.filled)
            EXPECT_FALSE(held.contains(name)) << slot.name << " is filled: take it off the held places";
        else
            EXPECT_TRUE(held.contains(name)) << slot.name << " is empty and not a held place";
    }
    // The reverse check catches listed names that the loop above never meets, such as a misspelled
    // one or a place that no longer exists.
    for (const QString& name : held)
        EXPECT_TRUE(known.contains(name)) << name.toStdString() << " is no service slot";
}
