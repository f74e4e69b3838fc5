#pragma once

// What the end-to-end roads through a document window share: a workspace of
// their own, a design opened through the application into its window, and
// the canvas's pixels read back in document coordinates.

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Application/GXApplicationUI.h"
#include "Sources/Canvas/GXCALayer.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Environment/GXValueTransformers.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Support/TestWorkspace.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

// A workspace in a folder of the test's own, with the filters and value
// transformers the windows use; closing the last window quits nothing.
class WindowRoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GXFilterCatalog::registerAll();
        GXValueTransformers::registerNamedValueTransformers();
        GXWorkspace::Locations locations = testWorkspaceLocations(folder, defaults);
        GXWorkspace::setLocations(locations);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override
    {
        QApplication::setQuitOnLastWindowClosed(true);
        GXWorkspace::setLocations({});
    }

    // Saves the design as a package named `name` in the folder; empty when
    // it could not be written.
    QString save(GX3Document& design, const QString& name)
    {
        const QString path = folder.filePath(name);
        const Status saved = design.saveToURL(path, GX3Document::documentType, Document::SaveOperation::SaveAs);
        return saved ? path : QString();
    }

    // The window the application opened for the file, shown active at a
    // fixed size and one canvas pixel per document point.
    static GXWindowController* open(GXApplicationUI& ui, const QString& path)
    {
        if (!QFileInfo::exists(path))
            return nullptr;
        // Files open from the event loop, read on a worker thread.
        ui.openFile(path);
        QDeadlineTimer deadline(60000);
        while (ui.isOpeningFiles() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        Document* opened = ui.controller().documentForURL(path);
        GXWindowController* window = opened ? ui.windowForDocument(opened) : nullptr;
        if (!window)
            return nullptr;
        window->resize(1300, 850);
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            return nullptr;
        window->performCommand("actualSize:", nullptr);
        return window;
    }

    // The document's pixels as the canvas shows them, with nothing selected
    // so that no handles cover the layers (the selection comes back after).
    // A freshly opened design redraws its effect layers once more after the
    // first pictures arrive, so the canvas is read until it stays the same.
    static QImage shot(GXWindowController* window)
    {
        GXView* canvas = window->editView();
        const IndexSet selection = canvas->selectedLayerIndexes();
        canvas->setSelectedLayerIndexes(IndexSet());
        QImage previous = grabDocument(window);
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(50);
            const QImage next = grabDocument(window);
            if (next == previous)
                break;
            previous = next;
        }
        canvas->setSelectedLayerIndexes(selection);
        return previous;
    }

    // The canvas mapped back to document pixels (first row at the top).
    static QImage grabDocument(GXWindowController* window)
    {
        GXView* canvas = window->editView();
        canvas->grab();
        GXCALayer::finishPendingRenders();
        const QImage shown = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const auto* document = qobject_cast<GX3Document*>(window->document());
        const QSize size = document->size().toSize();
        QImage result(size, QImage::Format_RGB32);
        const QTransform toWidget = canvas->documentToWidget();
        const double ratio = shown.devicePixelRatio();
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QPointF at = toWidget.map(QPointF(x + 0.5, size.height() - y - 0.5)) * ratio;
                result.setPixel(x, y, shown.pixel(int(std::floor(at.x())), int(std::floor(at.y()))));
            }
        return result;
    }

    // One turn of the event loop, as after each thing a person does: it
    // closes the undo step the gesture opened.
    static void settle() { QCoreApplication::processEvents(); }

    // The largest channel difference between two pictures of one size.
    static int worstDifference(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size())
            return 256;
        int worst = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                  std::abs(qBlue(p) - qBlue(q))});
            }
        return worst;
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
};
