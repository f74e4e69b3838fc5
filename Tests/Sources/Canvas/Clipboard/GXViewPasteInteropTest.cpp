// Other programs' clipboard on a real X server: xclip plays the picture
// editors and the file manager, offering one type each, and the canvas
// pastes what it offers.
#include "Sources/Canvas/GXView.h"

#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Tests/Sources/Canvas/Clipboard/ClipboardOffer.h"
#include "Tests/Support/RequiredTools.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Holds a canvas view on an empty 400 by 300 document, with the workspace's container moved to a
// temporary folder for the length of the test.
class GXViewPasteInterop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* missing = clipboardPeerMissing())
            GLYPHEX_SKIP_FOR_MISSING_TOOL(missing);
        GXWorkspace::Locations locations;
        locations.container = m_container.path();
        GXWorkspace::setLocations(locations);
        m_area.resize(500, 400);
        m_view = new GXView;
        m_area.setWidget(m_view);
        m_document.setSize(QSizeF(400, 300));
        m_view->setDocument(&m_document);
        m_view->setCurrentScale(1.0);
    }
    // The locations are set for the whole process and outlive the fixture, while the temporary
    // folder is deleted with it, so they are reset here.
    void TearDown() override { GXWorkspace::setLocations({}); }

    // The QFile closes on return, which flushes the contents before xclip opens the path.
    QString file(const QString& name, const QByteArray& contents)
    {
        const QString path = m_files.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(contents);
        return path;
    }
    // QImage takes the format from the name's extension, so picture.png is written as a PNG.
    QString picture(const QString& name)
    {
        QImage image(QSize(64, 32), QImage::Format_ARGB32);
        image.fill(Qt::darkGreen);
        const QString path = m_files.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    QTemporaryDir m_container;
    QTemporaryDir m_files;
    QScrollArea m_area;
    // Owned by the scroll area once setWidget has taken it.
    GXView* m_view = nullptr;
    GX3Document m_document;
};

TEST_F(GXViewPasteInterop, PastesWhatOtherProgramsOffer)
{
    const QString svg = file(QStringLiteral("drawing.svg"),
                             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"30\">"
                             "<rect width=\"60\" height=\"30\" fill=\"#0000ff\"/></svg>");
    const QString png = picture(QStringLiteral("picture.png"));
    // A URI list holds encoded URLs, each line ended by CR LF. This one names the PNG, so pasting
    // it should give the picture's 64 by 32 and not a layer with the path as text.
    const QString list = file(QStringLiteral("files.txt"), QUrl::fromLocalFile(png).toEncoded() + "\r\n");
    const struct
    {
        const char* type;
        QString file;
        QSizeF size;
    } offers[] = {
        {"image/svg+xml", svg, QSizeF(60, 30)},
        {"image/png", png, QSizeF(64, 32)},
        {"text/uri-list", list, QSizeF(64, 32)},
    };
    for (const auto& offer : offers) {
        SCOPED_TRACE(offer.type);
        // The document keeps the layers of earlier rounds, so the count before the paste is also
        // the index of the new layer: 0, 1, then 2.
        const qsizetype before = m_document.layerCount();
        ClipboardOffer clipboard(QString::fromLatin1(offer.type), offer.file);
        // The types differ from round to round, so an earlier offer cannot satisfy this wait. The
        // offer has to stay alive until after the paste, since its destructor ends xclip and with
        // it the clipboard's contents.
        ASSERT_TRUE(clipboard.offers(QString::fromLatin1(offer.type)));
        m_view->paste();
        ASSERT_EQ(m_document.layerCount(), before + 1);
        GX3Layer* layer = m_document.layerAtIndex(before);
        // A text layer would also raise the count by one, so the kind is checked too. A layer
        // without a data source counts as -1 and passes.
        EXPECT_NE(layer->dataSource() ? layer->dataSource()->sourceType() : -1, GX3SourceTypeText);
        EXPECT_NEAR(layer->size().width(), offer.size.width(), 1e-3);
        EXPECT_NEAR(layer->size().height(), offer.size.height(), 1e-3);
    }
}

} // namespace
