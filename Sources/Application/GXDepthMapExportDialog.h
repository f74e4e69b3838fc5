#pragma once

#include "Sources/Application/GXExportAccessory.h"
#include "Sources/Core3/Document/GX3DepthMapDescription.h"

#include <QDialog>
#include <QImage>
#include <QPointer>

class GX3Document;
class GXCGCIImageView;
class GXRangeSlider;
class GXSlider;
class GXSwitchButton;
class QLabel;
class QLineEdit;
class QStackedWidget;

// The depth-map export dialog: the depth ranges of the design's groups on a
// range slider, the 2D depth preview (or the 3D preview following the
// pointer), the depth slider and the output size in pixels. Export answers
// 1, Cancel 0; the ranges as the slider left them are there either way.
class GXDepthMapExportDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr double kDefaultDepth = 20;

    explicit GXDepthMapExportDialog(QWidget* parent = nullptr);

    // The one dialog of the process, made on first use.
    static GXDepthMapExportDialog* sharedDepthMapExportDialog();

    // Shows the dialog modal for the window (a sheet of it) and answers 1
    // when the user exported, 0 when cancelled; 0 at once while it is
    // already showing.
    int showDialogForDocument(GX3Document* document, QWidget* window, const GX3DepthMapDescription& description);
    // Sets the dialog up without showing it.
    void prepare(GX3Document* document, const GX3DepthMapDescription& description);

    // The ranges with the user's edits.
    QList<GX3DepthMapRange> depthMapRanges() const;
    // The size fields in pixels; a field that does not read counts with the
    // document's own length.
    QSizeF proposedDocumentSize() const;

    GXRangeSlider* rangeSlider() const { return m_rangeSlider; }
    QLineEdit* widthField() const { return m_width; }
    QLineEdit* heightField() const { return m_height; }
    GXSwitchButton* previewModeButton() const { return m_previewMode; }
    QStackedWidget* previewTabs() const { return m_tabs; }
    GXCGCIImageView* preview3DView() const { return m_preview3D; }
    // The 2D preview as last drawn.
    CIImage depthMapPreviewImage() const { return m_previewImage; }
    void updateDepthMapPreviewImageView();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPreview2D();
    void sizeFieldEdited(bool width);
    void sizeFieldFinished(QLineEdit* field);
    QSizeF documentSize() const;

    QPointer<GX3Document> m_document;
    GX3DepthMapDescription m_description;
    GXExportSizeFormat m_format{GXExportAccessory::kUnitsPixels};
    GXRangeSlider* m_rangeSlider = nullptr;
    GXSwitchButton* m_previewMode = nullptr;
    QStackedWidget* m_tabs = nullptr;
    QLabel* m_preview2D = nullptr;
    GXCGCIImageView* m_preview3D = nullptr;
    GXSlider* m_depthSlider = nullptr;
    QLineEdit* m_width = nullptr;
    QLineEdit* m_height = nullptr;
    CIImage m_previewImage;
    QImage m_previewPixels;
};
