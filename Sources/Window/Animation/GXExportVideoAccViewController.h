#pragma once

#include "Sources/Window/Animation/GXRecorderExport.h"

#include <QFileDialog>
#include <QPointer>
#include <QSizeF>
#include <QVariantMap>
#include <QWidget>

#include <atomic>
#include <memory>

class GX3Document;
class GXBackgroundView;
class GXCheckBox;
class GXPopUpButton;
class GXSlider;
class GXTextField;
class QBuffer;
class QLabel;
class QMovie;
class QProgressBar;
class QPushButton;

// The video export accessory of the movie export's save panel: the format
// (QuickTime, HEVC / H.265, mp4, m4v, GIF; a format whose encoder this
// system lacks is not offered), the resolution (the document's size, SD,
// HD, Full HD or a custom size with the document's proportions), frames per
// second, quality, Transparent Background and Loop, and a small preview of
// the animation: a still of its first frame, then the animation itself
// written at 12 frames per second as a GIF in memory and played in a loop.
// The choices are remembered under "RecentExportVideoOptions".
//
// The window keeps one for its document and reuses it for every movie
// export; only the resolution list and the controls' placement are made
// again for each panel. The preview runs on a worker thread on its own
// copy of the document; closing the panel (or the preview's Cancel) stops
// it at its next progress step.
class GXExportVideoAccViewController : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kRecentExportVideoOptions = QStringLiteral("RecentExportVideoOptions");
    static constexpr qint64 kFormatQuickTime = 0;
    static constexpr qint64 kFormatHEVC = 1;
    static constexpr qint64 kFormatMP4 = 2;
    static constexpr qint64 kFormatM4V = 3;
    static constexpr qint64 kFormatGIF = 4;
    static constexpr qint64 kResolutionCustom = -1;
    static constexpr double kPreviewFramesPerSecond = 12;
    // What the fields let through to the writer.
    static constexpr int kMinimumFPS = 1;
    static constexpr int kMaximumFPS = 120;
    static constexpr int kMinimumCustomSide = 2;
    static constexpr int kMaximumCustomSide = 8192;
    static constexpr int kAccessoryWidth = 540;

    explicit GXExportVideoAccViewController(GX3Document* document, QWidget* parent = nullptr);
    ~GXExportVideoAccViewController() override;

    // The formats of the workspace's list whose encoders this system has.
    static QVariantList offeredFormats();

    GX3Document* document() const;
    QFileDialog* savePanel() const;
    void setSavePanel(QFileDialog* panel);

    // Rebuilds the resolution pop-up from the document's size and the
    // stored resolution.
    void fillExportVideoResolutions();
    // Sets or clears the preview's abort request.
    void abortExportVideo(bool abort);
    // Starts the preview: the still at once, the animation when written.
    void generatePreview();
    // Shows, hides and places the controls for the format and resolution.
    void updateControls();
    void updateControlsWithTag(qint64 formatTag, bool customSize);
    // The user confirmed: the choices are remembered.
    void exportOK();
    // A typed file name: when it ends in the extension of an offered format,
    // that format is selected (the one already selected when it shares the
    // extension) and the path is kept; any other name gets the selected
    // format's extension.
    QString followTypedName(const QString& path);
    void saveRecentState();

    qint64 exportFormatTag() const;
    qint64 exportResolutionTag() const;
    // The field's whole number, held to kMinimumFPS … kMaximumFPS.
    int exportFPS() const;
    float exportQuality() const;
    bool transparentBackground() const;
    bool loopVideo() const;
    // Pixels: the custom fields (held to kMinimumCustomSide …
    // kMaximumCustomSide), the document's size, or a preset height fitted
    // to a 16:9 frame.
    QSizeF exportResolutionWithTag(qint64 tag) const;
    // What the export is asked for (codec, transparency, file type and
    // preset by format), with the animation's length.
    GXMovieExportSettings exportSettings(double movieDuration) const;

    GXPopUpButton* formatPopUpButton() const { return m_formatPopUpButton; }
    GXPopUpButton* resolutionPopUpButton() const { return m_resolutionPopUpButton; }
    GXTextField* fpsTextField() const { return m_fpsTextField; }
    GXSlider* qualitySlider() const { return m_qualitySlider; }
    GXCheckBox* transparentBackgroundCheckBox() const { return m_transparentBackgroundCheckBox; }
    GXCheckBox* loopCheckBox() const { return m_loopCheckBox; }
    GXTextField* widthTextField() const { return m_widthTextField; }
    GXTextField* heightTextField() const { return m_heightTextField; }
    QWidget* bottomContainerView() const { return m_bottomContainerView; }
    QWidget* qualityContainerView() const { return m_qualityContainerView; }
    QWidget* customSizeContainerView() const { return m_customSizeContainerView; }
    QLabel* exportVideoImageView() const { return m_exportVideoImageView; }
    QProgressBar* exportVideoProgressIndicator() const { return m_exportVideoProgressIndicator; }
    QLabel* exportVideoProgressTextField() const { return m_exportVideoProgressTextField; }
    GXBackgroundView* exportVideoProgressBackgroundView() const { return m_exportVideoProgressBackgroundView; }
    QPushButton* exportVideoCancelButton() const { return m_exportVideoCancelButton; }

    // The animated preview's GIF and its player, once written.
    QByteArray previewAnimationData() const { return m_previewData; }
    QMovie* previewMovie() const { return m_previewMovie; }
    // Whether a preview job is still running.
    bool isPreviewRunning() const;

    // The preview's progress, on the main thread (the job's progress calls
    // post it here).
    void showPreviewProgress(double progress);
    void showPreviewStill(const QImage& still);
    void showPreviewAnimation(const QByteArray& data);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void buildControls();
    void awakeFromSettings();
    void formatPopUpButtonChanged();
    void resolutionPopUpButtonChanged();
    void customSizeEdited(bool width);
    void stopPreviewMovie();

    QPointer<GX3Document> m_document;
    QPointer<QFileDialog> m_savePanel;
    std::shared_ptr<std::atomic<bool>> m_abortingExportVideo;
    std::shared_ptr<std::atomic<int>> m_runningPreviews;
    bool m_fillingControls = false;
    // The format follows the name being typed: the name is left as typed.
    bool m_followingName = false;

    GXPopUpButton* m_formatPopUpButton = nullptr;
    GXPopUpButton* m_resolutionPopUpButton = nullptr;
    GXTextField* m_fpsTextField = nullptr;
    GXSlider* m_qualitySlider = nullptr;
    GXCheckBox* m_transparentBackgroundCheckBox = nullptr;
    GXCheckBox* m_loopCheckBox = nullptr;
    GXTextField* m_widthTextField = nullptr;
    GXTextField* m_heightTextField = nullptr;
    QWidget* m_topContainerView = nullptr;
    QWidget* m_bottomContainerView = nullptr;
    QWidget* m_qualityContainerView = nullptr;
    QWidget* m_customSizeContainerView = nullptr;
    QLabel* m_exportVideoImageView = nullptr;
    QProgressBar* m_exportVideoProgressIndicator = nullptr;
    QLabel* m_exportVideoProgressTextField = nullptr;
    GXBackgroundView* m_exportVideoProgressBackgroundView = nullptr;
    QPushButton* m_exportVideoCancelButton = nullptr;

    QByteArray m_previewData;
    QBuffer* m_previewBuffer = nullptr;
    QMovie* m_previewMovie = nullptr;
};
