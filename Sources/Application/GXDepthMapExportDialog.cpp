/*
 * Lets the user arrange depth bands, watch the result and pick an output size, then hands back an
 * answer of 1 or 0. prepare() loads a document and a description into the widgets. After that the
 * range slider writes into m_description, and each edit runs updateDepthMapPreviewImageView(),
 * which feeds both preview pages from the same rendered depth map. The two size fields drive each
 * other through the document's proportions. The caller reads depthMapRanges() and
 * proposedDocumentSize() once showDialogForDocument() has returned.
 */
#include "Sources/Application/GXDepthMapExportDialog.h"

#include "Platform/CoreImage/CIContext.h"
#include "Sources/Controls/GXCGCIImageView.h"
#include "Sources/Controls/GXRangeSlider.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXSwitchButton.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Filters/GXDepthParallax.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Keeps a pixel field in editing while its text does not read.
class DepthMapSizeValidator : public QValidator
{
public:
    // The format is borrowed, not copied, so it has to live as long as the field is being
    // validated; here it is a member of the dialog that holds the field.
    DepthMapSizeValidator(const GXExportSizeFormat* format, QObject* parent)
        : QValidator(parent)
        , m_format(format)
    {
    }
    State validate(QString& text, int&) const override
    {
        // Intermediate rather than Invalid lets the user pass through unreadable text, such as an
        // empty field, while typing. QLineEdit holds back editingFinished until the text is
        // Acceptable, so sizeFieldFinished() is not run on such text.
        return m_format->numberFromString(text) ? Acceptable : Intermediate;
    }

private:
    const GXExportSizeFormat* m_format;
};

} // namespace

GXDepthMapExportDialog::GXDepthMapExportDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("3D Photo"));
    setObjectName(QStringLiteral("DepthMapExport"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(tr("Each group of layers gets its own band of depth. Drag the ranges to place the groups "
                                "nearer or further."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_rangeSlider = new GXRangeSlider(this);
    layout->addWidget(m_rangeSlider);
    connect(m_rangeSlider, &GXRangeSlider::segmentChanged, this,
            [this](int index, const QVariantMap& segment) {
                // The slider's index is used directly as a position in ranges. This works because
                // prepare() builds the segments in the order of the ranges; reordering one without
                // the other would edit the wrong group.
                if (index >= 0 && index < m_description.ranges.size())
                    m_description.ranges[index].takeSegment(segment);
                updateDepthMapPreviewImageView();
            });

    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(new QLabel(tr("3D preview"), this));
    m_previewMode = new GXSwitchButton(this);
    m_previewMode->setIsSlideMode(true);
    m_previewMode->setIsTabMode(true);
    modeRow->addWidget(m_previewMode);
    modeRow->addStretch(1);
    modeRow->addWidget(new QLabel(tr("Depth:"), this));
    m_depthSlider = new GXSlider(this);
    m_depthSlider->setMinValue(0);
    m_depthSlider->setMaxValue(100);
    m_depthSlider->setDoubleValue(kDefaultDepth);
    m_depthSlider->setMinimumWidth(140);
    modeRow->addWidget(m_depthSlider);
    layout->addLayout(modeRow);
    connect(m_depthSlider, &GXSlider::valueChanged, this, [this] { updateDepthMapPreviewImageView(); });

    m_tabs = new QStackedWidget(this);
    m_preview2D = new QLabel(m_tabs);
    m_preview2D->setAlignment(Qt::AlignCenter);
    m_preview2D->setMinimumSize(360, 240);
    // The picture follows the page's size, never the other way round.
    m_preview2D->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_preview3D = new GXCGCIImageView(m_tabs);
    // The renderer captures nothing and draws from the preview it is handed, so whatever
    // updateDepthMapPreviewImageView() last stored there is what a new frame shows.
    m_preview3D->preview().setRenderer([](const GXDepthMapPreview& preview, const QPointF& trackPoint) {
        return GXDepthParallax::drawImageForTrackPoint(preview.diffuseImage(), preview.depthMapImage(), trackPoint,
                                                       preview.depthValue());
    });
    m_tabs->addWidget(m_preview2D);
    m_tabs->addWidget(m_preview3D);
    layout->addWidget(m_tabs, 1);
    // Page 0 is the flat picture and page 1 the 3D one. Updates made while page 0 is in front
    // request no 3D frame, so switching over has to ask for one itself.
    connect(m_previewMode, &GXSwitchButton::stateChanged, this, [this](int state) {
        m_tabs->setCurrentIndex(state ? 1 : 0);
        if (state)
            m_preview3D->requestFrame();
    });

    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(tr("Size:"), this));
    m_width = new QLineEdit(this);
    m_width->setObjectName(QStringLiteral("depthMapWidth"));
    m_height = new QLineEdit(this);
    m_height->setObjectName(QStringLiteral("depthMapHeight"));
    for (QLineEdit* field : {m_width, m_height}) {
        field->setValidator(new DepthMapSizeValidator(&m_format, field));
        field->setMaximumWidth(100);
    }
    sizeRow->addWidget(m_width);
    sizeRow->addWidget(new QLabel(QStringLiteral("×"), this));
    sizeRow->addWidget(m_height);
    sizeRow->addStretch(1);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    auto* exportButton = new QPushButton(tr("Export..."), this);
    exportButton->setDefault(true);
    sizeRow->addWidget(cancel);
    sizeRow->addWidget(exportButton);
    layout->addLayout(sizeRow);
    connect(cancel, &QPushButton::clicked, this, [this] { done(0); });
    connect(exportButton, &QPushButton::clicked, this, [this] { done(1); });
    // textEdited reports typing only, not setText(), so a field that fills in the other one does
    // not set off a loop between the two.
    connect(m_width, &QLineEdit::textEdited, this, [this] { sizeFieldEdited(true); });
    connect(m_height, &QLineEdit::textEdited, this, [this] { sizeFieldEdited(false); });
    connect(m_width, &QLineEdit::editingFinished, this, [this] { sizeFieldFinished(m_width); });
    connect(m_height, &QLineEdit::editingFinished, this, [this] { sizeFieldFinished(m_height); });
}

// Loads everything that depends on the document. The document is stored first because
// documentSize() reads it for the fields and the preview. The depth slider and the preview mode
// are left alone, so the shared dialog keeps them from one showing to the next.
void GXDepthMapExportDialog::prepare(GX3Document* document, const GX3DepthMapDescription& description)
{
    m_document = document;
    m_description = description;
    const QSizeF size = documentSize();
    m_width->setText(m_format.stringFromNumber(size.width()));
    m_height->setText(m_format.stringFromNumber(size.height()));
    QVariantList segments;
    for (const GX3DepthMapRange& range : m_description.ranges)
        segments.append(range.segment());
    m_rangeSlider->setSegments(segments);
    updateDepthMapPreviewImageView();
}

GXDepthMapExportDialog* GXDepthMapExportDialog::sharedDepthMapExportDialog()
{
    // Made on first use and kept for the whole process; it belongs to no
    // window between showings, so closing a window never takes it along.
    static QPointer<GXDepthMapExportDialog> shared;
    // The QPointer turns null if the dialog is ever deleted, for instance together with a window
    // it was parented to at that moment, and the next call then makes a new one.
    if (!shared)
        shared = new GXDepthMapExportDialog;
    return shared;
}

int GXDepthMapExportDialog::showDialogForDocument(GX3Document* document, QWidget* window,
                                                  const GX3DepthMapDescription& description)
{
    // exec() runs a nested event loop, so a second call can arrive during a showing. It has to
    // leave before prepare(), which would replace the document and ranges being edited.
    if (isVisible())
        return 0;
    prepare(document, description);
    // Re-targeted to the calling window for this showing.
    const Qt::WindowFlags flags = windowFlags();
    // The flags go along with the new parent because setParent() without them would turn the
    // dialog into a plain child widget inside the window.
    setParent(window, flags);
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    const int answer = exec() == 1 ? 1 : 0;
    setParent(nullptr, flags);
    return answer;
}

QList<GX3DepthMapRange> GXDepthMapExportDialog::depthMapRanges() const
{
    return m_description.ranges;
}

QSizeF GXDepthMapExportDialog::documentSize() const
{
    // m_document is a QPointer, so a document deleted meanwhile reads as null. The default QSizeF
    // has sides of -1, which sizeFieldEdited() turns away with its check for sides not above zero.
    return m_document ? m_document->size() : QSizeF();
}

void GXDepthMapExportDialog::updateDepthMapPreviewImageView()
{
    m_previewImage = GX3DepthMap::previewImage(m_description, documentSize());
    GXDepthMapPreview& preview = m_preview3D->preview();
    preview.setDepthMapImage(m_previewImage);
    preview.setDiffuseImage(m_description.diffuseImage);
    preview.setDepthValue(m_depthSlider->doubleValue());
    // An empty result also drops the stored pixels; otherwise the next resize would bring the
    // previous picture back through showPreview2D().
    if (m_previewImage.isEmpty()) {
        m_previewPixels = QImage();
        m_preview2D->clear();
        return;
    }
    // Rendered once here and kept, so that a resize only rescales finished pixels and does not
    // compute the depth map again.
    m_previewPixels = CIContext().createImage(m_previewImage, m_previewImage.extent());
    showPreview2D();
    if (m_tabs->currentIndex() == 1)
        m_preview3D->requestFrame();
}

void GXDepthMapExportDialog::showPreview2D()
{
    if (m_previewPixels.isNull())
        return;
    // Fitted into the page as it is now, without distortion.
    const QSize room = m_preview2D->size().expandedTo(QSize(64, 64));
    m_preview2D->setPixmap(
        QPixmap::fromImage(m_previewPixels.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void GXDepthMapExportDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    showPreview2D();
}

// Derives the other side from the one being typed, using the document's proportions. With a 400 x
// 300 document, typing a width of 800 sets the height to 800 * 300 / 400 = 600. Text that does not
// read leaves the other field as it is, and limits wait until editing has finished.
void GXDepthMapExportDialog::sizeFieldEdited(bool width)
{
    const QSizeF document = documentSize();
    if (document.width() <= 0 || document.height() <= 0)
        return;
    const std::optional<double> value = m_format.numberFromString((width ? m_width : m_height)->text());
    if (!value)
        return;
    if (width)
        m_height->setText(m_format.stringFromNumber(*value * document.height() / document.width()));
    else
        m_width->setText(m_format.stringFromNumber(*value * document.width() / document.height()));
}

void GXDepthMapExportDialog::sizeFieldFinished(QLineEdit* field)
{
    const std::optional<double> value = m_format.numberFromString(field->text());
    if (!value)
        return;
    const double limited =
        std::clamp(*value, GXExportAccessory::kMinimumExportPoints, GXExportAccessory::kMaximumExportPoints);
    const QString text = m_format.stringFromNumber(limited);
    // Writing only a changed text spares the cursor and selection, which setText() would reset.
    if (text != field->text())
        field->setText(text);
}

QSizeF GXDepthMapExportDialog::proposedDocumentSize() const
{
    // Each field falls back on its own, so one typed side can be combined with the document's
    // other side. No limits are applied here.
    const QSizeF document = documentSize();
    const std::optional<double> width = m_format.numberFromString(m_width->text());
    const std::optional<double> height = m_format.numberFromString(m_height->text());
    return {width ? *width : document.width(), height ? *height : document.height()};
}
