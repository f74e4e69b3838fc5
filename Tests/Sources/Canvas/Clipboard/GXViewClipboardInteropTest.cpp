/*
 * Checks a copy made on the canvas from the outside: the view copies a selected layer, and a
 * separate xclip process then asks for the list of types and for the PNG. Each request is served
 * by this process, so the reads go through a helper that runs an event loop until the child ends.
 * Without xclip or an X server the test is skipped.
 */
#include "Sources/Canvas/GXPasteboardTypes.h"
#include "Sources/Canvas/GXView.h"

#include "Sources/Core3/Document/GX3Document.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/RequiredTools.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// What another program reads from the X clipboard, through xclip. The
// clipboard's owner is this process, so its event loop keeps running
// while xclip waits for the answer.
QByteArray readClipboard(const QString& xclip, const QString& target)
{
    QProcess process;
    QEventLoop loop;
    // A program that cannot be started reports errorOccurred but not finished, so both signals end
    // the loop; with finished alone, such a failure would wait for the timer.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // A guard against a reader that never gets its answer, not a measure.
    QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
    process.start(xclip, {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"), target,
                          QStringLiteral("-o")});
    loop.exec();
    // The loop can end with the child still running, as when the timer fires. It is killed and
    // reaped before the QProcess goes out of scope, and the caller gets an empty array, as for a
    // non-zero exit code.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray();
}

} // namespace

TEST(GXViewClipboardInterop, OtherProgramsReadOurTypesAndAPicture)
{
    const QString xclip = QStandardPaths::findExecutable(QStringLiteral("xclip"));
    if (xclip.isEmpty())
        GLYPHEX_SKIP_FOR_MISSING_TOOL("xclip is not installed");
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GLYPHEX_SKIP_FOR_MISSING_TOOL("no X server (platform " << QGuiApplication::platformName().toStdString() << ")");

    QScrollArea area;
    auto* view = new GXView;
    area.setWidget(view);
    GX3Document document;
    document.setSize(QSizeF(200, 100));
    document.addLayer(core3test::rectangleLayer(QRectF(20, 20, 60, 30)));
    view->setDocument(&document);
    view->setSelectedLayerIndexes({0});
    view->copy();

    // TARGETS is the X selection's own request for the list of offered types, which xclip prints
    // one to a line.
    const QStringList targets = QString::fromUtf8(readClipboard(xclip, QStringLiteral("TARGETS"))).split(u'\n');
    for (const QString& type : {GXPasteboardTypes::GlyphexLayerPBoardType, GXPasteboardTypes::TIFFType,
                                GXPasteboardTypes::PNGType, GXPasteboardTypes::PDFType})
        EXPECT_TRUE(targets.contains(type)) << type.toStdString();

    const QImage png = QImage::fromData(readClipboard(xclip, GXPasteboardTypes::PNGType), "PNG");
    ASSERT_FALSE(png.isNull());
    // The layer's rectangle is 60 by 30, and the picture has to be larger both ways: a PNG exactly
    // 60 pixels wide fails.
    EXPECT_GT(png.width(), 60);
    EXPECT_GT(png.height(), 30);
}
