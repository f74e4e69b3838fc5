// The wizard's commands on the shown result: sending it into the user's
// document, exporting it, switching between its pictures and using it as the
// document's preview.
#include "Sources/Window/AIWizard/GXAIWizardWindow.h"

#include "Platform/Foundation/FileWriting.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXWizardImageView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/AIWizard/GXAIWizardPictures.h"
#include "Sources/Window/Document/GXGeneralWindowController.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include <pwd.h>
#include <unistd.h>

namespace {

// exportShownPicture compares these by value, while wizardExportTypes spells the same three names
// out again. The two must agree letter for letter: a type that matches no branch there ends the
// export with false and no message.
const QString kWizardResultsPngType = QStringLiteral("public.png");
const QString kWizardResultsJpegType = QStringLiteral("public.jpeg");
const QString kWizardResultsPdfType = QStringLiteral("com.adobe.pdf");

// The picture data a drop on the document preview carries, PNG or TIFF.
QImage wizardResultsDroppedPicture(const QMimeData& data)
{
    // PNG is tried first, so a drag that offers both formats gives its PNG. TIFF is read only when
    // PNG is absent or does not decode.
    for (const char* type : {"image/png", "image/tiff"}) {
        const QString mime = QString::fromLatin1(type);
        if (!data.hasFormat(mime))
            continue;
        QImage picture;
        // The comparison is between a C string and a QByteArray, so it compares the characters and
        // not the pointers.
        if (picture.loadFromData(data.data(mime), type == QByteArrayLiteral("image/png") ? "PNG" : "TIFF"))
            return picture;
    }
    // A null picture makes pasteImageToDocument answer false, and the drop is then ignored.
    return {};
}

// Looks only at the formats on offer, because it is asked again on each drag move. Data that has
// the right format but does not decode is turned down later, at the drop.
bool wizardResultsAcceptsDrop(const QMimeData& data)
{
    return data.hasFormat(QStringLiteral("image/png")) || data.hasFormat(QStringLiteral("image/tiff"));
}

// Takes the pictures dropped on the document preview to the wizard.
class GXAIWizardPreviewDropFilter : public QObject
{
public:
    // The parent owns the filter; buildResultCommands passes the preview widget itself, so the
    // filter goes when the widget does.
    GXAIWizardPreviewDropFilter(GXAIWizardWindow* wizard, QObject* parent) : QObject(parent), m_wizard(wizard) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (wizardResultsAcceptsDrop(*drag->mimeData()))
                drag->acceptProposedAction();
            else
                drag->ignore();
            // True ends the event here for accepted and ignored drags alike; the watched widget's
            // own handlers do not see it.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // The drop is accepted only when the paste really added a layer, so the drag's source
            // is not told of a success that did not happen.
            if (m_wizard->completeDragOperationWithContent(*drop->mimeData()))
                drop->acceptProposedAction();
            else
                drop->ignore();
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    GXAIWizardWindow* m_wizard;
};

// The user's full name from the account database, or the empty string.
QString wizardResultsUserFullName()
{
    // getpwuid returns a pointer to storage that a later call may overwrite, so the text is copied
    // into a QString before anything else runs.
    const passwd* entry = ::getpwuid(::getuid());
    if (!entry || !entry->pw_gecos)
        return {};
    // The field is a comma-separated list with the full name first: "Full Name,Room 4" gives "Full
    // Name".
    return QString::fromLocal8Bit(entry->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
}

// The document's metadata packet naming the application and the author.
QByteArray wizardResultsXmp(const QString& creator, const QString& author)
{
    // Either element is left out when its value is empty. Both values are escaped, since an
    // ampersand or angle bracket in a name would otherwise break the XML.
    QString packet = QStringLiteral(
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>");
    if (!creator.isEmpty())
        packet += QStringLiteral("<xmp:CreatorTool>%1</xmp:CreatorTool>").arg(creator.toHtmlEscaped());
    if (!author.isEmpty())
        packet += QStringLiteral("<dc:creator><rdf:Seq><rdf:li>%1</rdf:li></rdf:Seq></dc:creator>").arg(author.toHtmlEscaped());
    packet += QStringLiteral("</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>");
    return packet.toUtf8();
}

// One page of the picture's size in points, the picture filling it.
QByteArray wizardResultsPdf(const QImage& picture)
{
    QByteArray data;
    // The buffer writes into data, which therefore has to be declared first and outlive it.
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one painter unit is one point, so the pixel counts serve both as
        // page size and as drawing rectangle: an 800 × 600 picture gives a page of 800 × 600
        // points. Another resolution would need the rectangle below scaled.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(picture.width(), picture.height()), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        const QString creator = QCoreApplication::applicationName();
        if (!creator.isEmpty())
            writer.setCreator(creator);
        const QString author = wizardResultsUserFullName();
        // The packet given here replaces the metadata the writer makes by itself, which is why the
        // creator is passed again beside the author. Without an author the writer's own packet
        // stays.
        if (!author.isEmpty())
            writer.setDocumentXmpMetadata(wizardResultsXmp(creator, author));
        QPainter painter;
        // An empty result is the failure signal; exportShownPicture turns it into its message
        // about encoding.
        if (!painter.begin(&writer))
            return {};
        painter.drawImage(QRectF(0, 0, picture.width(), picture.height()), picture);
        painter.end();
    }
    return data;
}

} // namespace

// Each call makes a new menu owned by the parent, so the two export buttons do not share one. Only
// the file export is enabled or disabled, asked afresh each time the menu opens; sending without a
// shown result simply does nothing.
QMenu* GXAIWizardWindow::makeExportMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->addAction(tr("Copy to Clipboard"), this, [this] { copyToClipboard(); });
    menu->addAction(tr("Send to Document"), this, [this] { sendToDocument(); });
    QAction* exportAction = menu->addAction(tr("Export to File..."), this, [this] { saveDocumentTo(); });
    connect(menu, &QMenu::aboutToShow, this, [this, exportAction] { exportAction->setEnabled(validateCommand("saveDocumentTo:")); });
    return menu;
}

// The floating save and mask buttons must exist before this runs, as they are used unchecked. The
// document preview may be missing, and then there is no drop target.
void GXAIWizardWindow::buildResultCommands(QBoxLayout* row)
{
    auto* exportButton = new QPushButton(tr("Export"), this);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    exportButton->setMenu(makeExportMenu(exportButton));
    // The floating export button opens the same menu; the floating mask
    // button switches between the picture and its masked twin.
    m_saveButton->setMenu(makeExportMenu(m_saveButton));
    m_saveButton->setPopupMode(QToolButton::InstantPopup);
    connect(m_cutMaskButton, &QToolButton::clicked, this, [this] { cutMaskButton(); });
    auto* maskButton = new QPushButton(tr("Mask"), this);
    maskButton->setObjectName(QStringLiteral("cutMaskButton"));
    connect(maskButton, &QPushButton::clicked, this, [this] { cutMaskButton(); });
    auto* previewButton = new QPushButton(tr("Use as Preview"), this);
    previewButton->setObjectName(QStringLiteral("setPreviewButton"));
    connect(previewButton, &QPushButton::clicked, this, [this] { setPreviewButton(); });
    row->addWidget(maskButton);
    row->addWidget(previewButton);
    row->addWidget(exportButton);
    // Qt delivers drag events only to widgets that accept drops, so the filter would stay idle
    // without the first of these calls.
    if (m_documentPreview) {
        m_documentPreview->setAcceptDrops(true);
        m_documentPreview->installEventFilter(new GXAIWizardPreviewDropFilter(this, m_documentPreview));
    }
}

// A null image stands for "nothing to act on", and the sending, export and preview commands all
// test for it. The cast is needed because generateHistoryArray is not const; only the size is read
// through it.
QImage GXAIWizardWindow::shownResultPicture() const
{
    if (m_historyIndex < 0 || m_historyIndex >= const_cast<GXAIWizardWindow*>(this)->generateHistoryArray().size())
        return {};
    const QVariantMap entry = historyItemAtIndex(m_historyIndex);
    // An entry without an image index reads as 0, its first picture.
    return historyResult(entry, entry.value(GX3Document::key_imageIndex).toLongLong());
}

// The common end of the Send command and of a drop. It answers true only after a layer was added,
// and each missing piece on the way (picture, document, window, view) gives false without a
// message.
bool GXAIWizardWindow::pasteImageToDocument(const QImage& picture, GX3Document* document)
{
    if (picture.isNull() || !document)
        return false;
    // The cast gives null for a document without a window controller as well as for one of another
    // class.
    auto* window = dynamic_cast<GXGeneralWindowController*>(document->windowController());
    if (!window || !window->view())
        return false;
    // The layer count shows whether the paste took effect. Naming the undo step without a new
    // layer could put the name on an earlier step.
    const qsizetype before = document->layerCount();
    window->view()->pasteImage(Image::imageWithQImage(picture), 1);
    if (document->layerCount() == before)
        return false;
    // The step is the document's, so its Undo carries the name.
    document->undoManager()->setActionName(tr("Send to Document"));
    window->raise();
    window->activateWindow();
    return true;
}

void GXAIWizardWindow::sendToDocument()
{
    pasteImageToDocument(shownResultPicture(), m_origDoc);
}

bool GXAIWizardWindow::completeDragOperationWithContent(const QMimeData& data)
{
    return pasteImageToDocument(wizardResultsDroppedPicture(data), m_origDoc);
}

// The name stored by the last export of this entry wins. Otherwise it is the document's base name
// and the entry's position counted from 1: "Logo.v2.ext" at index 2 gives "Logo.v2_3". An entry
// without either gets an empty name.
QString GXAIWizardWindow::exportProposedName() const
{
    if (m_historyIndex < 0 || m_historyIndex >= const_cast<GXAIWizardWindow*>(this)->generateHistoryArray().size())
        return {};
    const QString stored = historyItemAtIndex(m_historyIndex).value(GX3Document::key_fileName).toString();
    if (!stored.isEmpty())
        return stored;
    if (!m_origDoc || m_origDoc->fileURL().isEmpty())
        return {};
    return QStringLiteral("%1_%2").arg(QFileInfo(m_origDoc->fileURL()).completeBaseName()).arg(m_historyIndex + 1);
}

// Index 1, an entry's second picture, starts the panel on PNG, which can keep transparency. The
// empty answer leaves exportResult on JPEG.
QString GXAIWizardWindow::exportPreselectedType() const
{
    if (m_historyIndex < 0 || m_historyIndex >= const_cast<GXAIWizardWindow*>(this)->generateHistoryArray().size())
        return {};
    return historyItemAtIndex(m_historyIndex).value(GX3Document::key_imageIndex).toLongLong() == 1
               ? kWizardResultsPngType
               : QString();
}

// False comes with a text when encoding or writing failed, and without one when no picture is
// shown or the type is unknown. exportResultToPath relies on that difference to decide whether to
// alert.
bool GXAIWizardWindow::exportShownPicture(const QString& path, const QString& type, QString* failure)
{
    const QImage picture = shownResultPicture();
    if (picture.isNull() || m_historyIndex < 0)
        return false;
    QByteArray data;
    // JPEG has no alpha channel, hence the conversion to RGB32 for it alone. The quality factor is
    // scaled to Qt's 0 to 100 and rounded, because a product such as 0.29 × 100 falls just below
    // 29 and would be cut to 28.
    if (type == kWizardResultsPdfType)
        data = wizardResultsPdf(picture);
    else if (type == kWizardResultsPngType)
        data = GXAIWizardPictures::encoded(picture, "PNG");
    else if (type == kWizardResultsJpegType)
        data = GXAIWizardPictures::encoded(picture.convertToFormat(QImage::Format_RGB32), "JPEG",
                                          int(std::lround(GXWorkspace::qualityFactorForType(type) * 100.0)));
    else
        return false;
    auto fail = [&](const QString& why) {
        if (failure)
            *failure = why;
        return false;
    };
    if (data.isEmpty())
        return fail(tr("The picture could not be encoded."));
    // Written whole beside the target and renamed over it in one step: a
    // failure at any point leaves the older file as it was.
    const QFileInfo target(path);
    if (const Status written = FileWriting::writeAtomically(path, data); !written)
        return fail(tr("The file “%1” cannot be written: %2").arg(target.fileName(), written.error()));
    // The entry is a copy, so it has to be put back after the change. This runs only once the file
    // is written; "Logo_3.png" stores "Logo_3", which exportProposedName offers next time.
    QVariantMap item = historyItemAtIndex(m_historyIndex);
    item.insert(GX3Document::key_fileName, target.completeBaseName());
    generateHistoryArray()[m_historyIndex] = item;
    return true;
}

namespace {

// The three export types in the panel's order, with their file extensions.
struct WizardExportType
{
    const char* type;
    // The first suffix is the one appended to a bare name; the others are only recognised.
    QStringList suffixes;
};

// The row number is what exportResult passes on as the chosen type, so this order and that of its
// filter and suffix lists must change together.
const QList<WizardExportType>& wizardExportTypes()
{
    static const QList<WizardExportType> types{
        {"public.jpeg", {QStringLiteral("jpg"), QStringLiteral("jpeg")}},
        {"public.png", {QStringLiteral("png")}},
        {"com.adobe.pdf", {QStringLiteral("pdf")}},
    };
    return types;
}

} // namespace

// With JPEG chosen, "a.PNG" stays as it is and is written as PNG, while "logo.v2" becomes
// "logo.v2.jpg", since "v2" is none of the known extensions.
GXAIWizardWindow::ExportTarget GXAIWizardWindow::exportTargetForPanel(const QString& path, qsizetype chosenType)
{
    const QList<WizardExportType>& types = wizardExportTypes();
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The name's own extension says what the file holds, whatever type the
    // panel shows; a name without one of ours gets the chosen type's.
    for (const WizardExportType& type : types)
        if (type.suffixes.contains(suffix))
            return {path, QString::fromLatin1(type.type)};
    // An index outside the list takes the nearest row: -1 gives JPEG and 9 gives PDF.
    const WizardExportType& chosen = types.at(std::clamp<qsizetype>(chosenType, 0, types.size() - 1));
    QString target = path;
    // Keeps "logo." from turning into "logo..jpg".
    if (target.endsWith(QLatin1Char('.')))
        target.chop(1);
    return {target + QLatin1Char('.') + chosen.suffixes.first(), QString::fromLatin1(chosen.type)};
}

bool GXAIWizardWindow::exportResultToPath(const QString& path, qsizetype chosenType)
{
    const ExportTarget target = exportTargetForPanel(path, chosenType);
    QString failure;
    if (exportShownPicture(target.path, target.type, &failure))
        return true;
    if (!failure.isEmpty())
        QMessageBox::warning(this, tr("Export"),
                             tr("The picture could not be exported to “%1”.").arg(QFileInfo(target.path).fileName()) +
                                 QStringLiteral("\n\n") + failure);
    return false;
}

void GXAIWizardWindow::exportResult()
{
    if (generateHistoryArray().isEmpty() || shownResultPicture().isNull())
        return;
    const QStringList filters{tr("JPEG picture (*.jpg *.jpeg)"), tr("PNG picture (*.png)"), tr("PDF document (*.pdf)")};
    const QStringList suffixes{QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("pdf")};
    // This variable goes into the panel as the preselected filter and comes back as the one the
    // user left it on.
    QString filter = exportPreselectedType() == kWizardResultsPngType ? filters.at(1) : filters.at(0);
    const QString proposed = exportProposedName();
    const QString start = proposed.isEmpty() ? QString() : proposed + QLatin1Char('.') + suffixes.at(filters.indexOf(filter));
    const QString path = QFileDialog::getSaveFileName(this, tr("Export"), start, filters.join(QStringLiteral(";;")), &filter);
    if (path.isEmpty())
        return;
    // A returned filter that is not in the list gives -1, which is raised to 0, the JPEG row.
    exportResultToPath(path, std::max<qsizetype>(0, filters.indexOf(filter)));
}

// Steps the entry to its next picture and wraps: with two pictures the index goes 0, 1, 0, and
// with one it stays 0. The new index is stored before the list and the picture are refreshed,
// because both are to show the stored state.
void GXAIWizardWindow::nextGenerateHistoryImage()
{
    if (m_historyIndex < 0 || m_historyIndex >= generateHistoryArray().size())
        return;
    QVariantMap item = historyItemAtIndex(m_historyIndex);
    const qint64 count = GX3Document::aiHistoryResultCount(item);
    const qint64 next = item.value(GX3Document::key_imageIndex).toLongLong() + 1;
    item.insert(GX3Document::key_imageIndex, next < count ? next : 0);
    generateHistoryArray()[m_historyIndex] = item;
    reloadHistoryList();
    showHistoryEntry();
}

void GXAIWizardWindow::cutMaskButton()
{
    if (m_historyIndex < 0 || m_historyIndex >= generateHistoryArray().size())
        return;
    nextGenerateHistoryImage();
    // Read after the step, so it describes the picture now shown. Any picture but the first gets
    // the checkered background, which makes transparent areas visible.
    m_imageView->setDrawCheckeredBackground(
        historyItemAtIndex(m_historyIndex).value(GX3Document::key_imageIndex).toLongLong() != 0);
    m_imageView->update();
    reloadHistoryList();
}

bool GXAIWizardWindow::setPreviewButton()
{
    const QImage picture = shownResultPicture();
    if (picture.isNull() || picture.height() <= 0 || !m_origDoc)
        return false;
    // The thumbnail is always 600 high and keeps the proportions: 1200 × 800 becomes 900 × 600,
    // and a 300 × 300 picture is enlarged to 600 × 600. The height is the divisor, hence the test
    // for it above.
    const QSize small(int(std::lround(double(picture.width()) / picture.height() * 600.0)), 600);
    QImage thumbnail(small, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and a picture with transparency would let them show
    // through.
    thumbnail.fill(Qt::transparent);
    {
        // The block ends the painter before the thumbnail's pixels are read for encoding.
        QPainter painter(&thumbnail);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), small), picture);
    }
    const QByteArray preview = GXAIWizardPictures::encoded(picture.convertToFormat(QImage::Format_RGB32), "JPEG", 95);
    const QByteArray thumbnailData = GXAIWizardPictures::encoded(thumbnail.convertToFormat(QImage::Format_RGB32), "JPEG", 95);
    // Both pictures are stored or neither, so the document does not get a preview with a thumbnail
    // of another picture.
    if (preview.isEmpty() || thumbnailData.isEmpty())
        return false;
    m_origDoc->setSnapshotPreviewData(preview, thumbnailData);
    return true;
}
