#pragma once

#include "Platform/AppKit/Document.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/Result.h"
#include "Sources/Core3/Animation/GXRecorder.h"
#include "Sources/Core3/Document/GX3DocumentServices.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CIImage;
class GX3DataSource;
class GXAIHistoryPictures;
class GXAIPropertyStorage;
class GXAIStore;
class GX3Layer;
class GX3StrokeUnit;
class GX3TextureUnit;
class GX3Unit;
class GXDot;
class GXDot_pt;
class GXSplines;
class GXUndoManager;
class Image;

// One open design: the ordered layers (index 0 at the bottom), the group
// selections, the size and measurement unit, the document-wide colourise
// values, the recorder and the AI parameters with their result history, the
// preview data kept in the package. It reads and writes the document archive
// ("doc.thread") and the package, and posts the refresh notifications that
// keep the window current. Main thread only.
//
// Package resources never go into shared folders: each document has a
// folder of its own (documentFolder), laid out like a package, inside this
// process's resources folder. Opening never writes into the package.
class GX3Document : public Document
{
    Q_OBJECT

public:
    // ---- Archive keys
    static inline const QString key_version = QStringLiteral("version");
    static inline const QString key_documentSize = QStringLiteral("document size");
    static inline const QString key_documentUnits = QStringLiteral("document units");
    static inline const QString key_colorizeLayers = QStringLiteral("colorize layers");
    static inline const QString key_hueAngle = QStringLiteral("hue angle");
    static inline const QString key_colorSaturation = QStringLiteral("color saturation");
    static inline const QString key_colorBrightness = QStringLiteral("color brightness");
    static inline const QString key_isPreviewSnapshotted = QStringLiteral("isPreviewSnapshotted");
    static inline const QString key_layers = QStringLiteral("layers");
    static inline const QString key_groupSelection = QStringLiteral("group selection");
    static inline const QString key_animationRecords = QStringLiteral("animation records");
    static inline const QString key_aiParams = QStringLiteral("aiParams");
    static inline const QString key_viewInfo = QStringLiteral("view info");
    static inline const QString key_params = QStringLiteral("params");
    static inline const QString key_history = QStringLiteral("history");
    static inline const QString key_aiStyle = QStringLiteral("aiStyle");
    static inline const QString key_imageIndex = QStringLiteral("imageIndex");
    static inline const QString key_srcImage = QStringLiteral("srcImage");
    static inline const QString key_fileName = QStringLiteral("fileName");
    static inline const QString key_images = QStringLiteral("images");
    static inline const QString key_imagesData = QStringLiteral("imagesData");
    static inline const QString key_imageData = QStringLiteral("imageData");
    static inline const QString key_imageName = QStringLiteral("imageName");
    static inline const QString key_styleName = QStringLiteral("style_name");

    // ---- Refresh notifications
    static inline const QString GXDocumentChangedEditedState = QStringLiteral("GXDocumentChangedEditedState");
    static inline const QString GXValidateView = QStringLiteral("GXValidateView");
    static inline const QString GXValidateLayers = QStringLiteral("GXValidateLayers");
    static inline const QString GXValidateSelection = QStringLiteral("GXValidateSelection");
    static inline const QString GXShouldValidateText = QStringLiteral("GXShouldValidateText");
    static inline const QString GXValidateMainMenu = QStringLiteral("GXValidateMainMenu");
    static inline const QString GXValidateSource = QStringLiteral("GXValidateSource");

    // ---- Types and package names
    static inline const QString documentType = QStringLiteral("com.morvanelabs.glyphex4document");
    static inline const QString documentType3 = QStringLiteral("com.morvanelabs.glyphex3document");
    static inline const QString documentTypeOld = QStringLiteral("com.morvanelabs.glyphexdocument");
    static inline const QString documentTypeOldName = QStringLiteral("Glyphex Document");
    static inline const QString documentExtension = QStringLiteral("gyx4");
    static inline const QString archiveFileName = QStringLiteral("doc.thread");

    // The version every archive the application writes carries.
    static constexpr double kArchiveVersion = 1094.0;
    // Archives below this hold layer titles in their groups.
    static constexpr double kGroupsByIdentifierVersion = 821.0;
    static constexpr double kOldestVersion = 162.0;
    static constexpr qint32 kUnitsMillimetres = 0;
    static constexpr qint32 kUnitsPoints = 3;

    // Limits on what a package may hold; a package past them is refused.
    static constexpr qsizetype kMaxLayers = 10'000;
    static constexpr qsizetype kMaxGroups = 10'000;
    static constexpr qsizetype kMaxHistoryEntries = 10'000;
    static constexpr qint64 kMaxArchiveBytes = 64 * 1024 * 1024;
    static constexpr qint64 kMaxResourceBytes = 256 * 1024 * 1024;
    static constexpr qint64 kMaxPackageBytes = 1024LL * 1024 * 1024;
    static constexpr qsizetype kMaxPackageFiles = 20'000;
    // A document side may not be larger than this (points).
    static constexpr double kMaxSide = 1.0e6;

    explicit GX3Document(QObject* parent = nullptr);
    ~GX3Document() override;

    // The type a file is opened as: its extension for the current type;
    // any other package holding "doc.thread" is of an older type.
    static QString typeForPath(const QString& path);
    static bool isOlderType(const QString& type);

    // ---- Services handed in by the window side
    void setWindowController(GX3DocumentWindowInterface* window) { m_window = window; }
    GX3DocumentWindowInterface* windowController() const { return m_window; }
    // The application's AI service client and style presets. A design made
    // from a gallery design (sourceURL set) brings the style preset it
    // carries into the store then, unless the store's is as new.
    void setAIStore(GXAIStore* store);
    GXAIStore* aiStore() const;
    void setDesignGallery(GXDesignGalleryInterface* gallery) { m_gallery = gallery; }
    GXDesignGalleryInterface* designGallery() const { return m_gallery; }

    GXUndoManager* undoManager() const { return m_undoManager.get(); }
    // The undo manager's change stamp.
    quint64 changeCount() const;

    // ---- Layer list (indexes from 0 at the bottom; reversed from the top)
    const std::vector<std::shared_ptr<GX3Layer>>& layers() const { return m_layers; }
    qsizetype layerCount() const { return qsizetype(m_layers.size()); }
    GX3Layer* layerAtIndex(qsizetype index) const;
    GX3Layer* layerAtReversedIndex(qsizetype index) const;
    GX3Layer* layerWithIdentifier(const QString& identifier) const;
    QList<GX3Layer*> layersWithIdentifiers(const QStringList& identifiers) const;
    QList<GX3Layer*> arrangedLayersWithIdentifiers(const QStringList& identifiers, bool reverseIndexing) const;
    // Indexes past the end are skipped and logged.
    QList<GX3Layer*> layersAtIndexSet(const QList<qsizetype>& indexes) const;
    QList<GX3Layer*> layersAtIndexes(const IndexSet& indexes) const
    {
        return layersAtIndexSet(QList<qsizetype>(indexes.begin(), indexes.end()));
    }
    qsizetype indexOfLayer(const GX3Layer* layer) const;
    qsizetype indexOfLayerWithTitle(const QString& title) const;
    qsizetype indexOfLayerWithIdentifier(const QString& identifier) const;
    qsizetype indexOfLayerWithTag(qint64 tag) const;
    qsizetype indexOfTextLayer() const;
    void setLayerForIndex(std::shared_ptr<GX3Layer> layer, qsizetype index);
    void addLayer(std::shared_ptr<GX3Layer> layer);
    void insertLayerAtIndex(std::shared_ptr<GX3Layer> layer, qsizetype index);
    void removeLayerAtIndex(qsizetype index);
    QPointF insertionPointForLayer(const GX3Layer& layer, qsizetype index) const;

    // ---- Group selections
    const QList<QStringList>& groupSelections() const { return m_groupSelections; }
    bool hasGroupArray() const { return m_hasGroupArray; }
    void setGroupSelections(const QList<QStringList>& groups);
    // The first group holding the layer's identifier; nullopt for none.
    std::optional<QStringList> groupSelectionForLayer(const GX3Layer& layer) const;
    QSet<QStringList> groupSelectionSetForLayers(const QList<GX3Layer*>& layers, bool allowSingleton = false) const;
    QList<QStringList> groupSelectionsForLayers(const QList<GX3Layer*>& layers) const;
    QList<QStringList> groupSelectionsForReversedLayers(const QList<GX3Layer*>& layers) const;

    // ---- Size, units, colourise values
    QSizeF size() const { return m_size; }
    void setSize(const QSizeF& size) { m_size = size; }
    qint32 units() const { return m_units; }
    void setUnits(qint32 units) { m_units = units; }
    void setSizeUnits(const QSizeF& size, qint32 units);
    QPointF center() const { return QPointF(m_size.width() / 2, m_size.height() / 2); }
    // The size sheet's change: undoable, remembered for new documents.
    void setDocumentSizeWithUndo(const QSizeF& size, qint32 units);
    bool isLandscape() const { return printInfo().orientation == PrintInfo::Orientation::Landscape; }
    // Scales every layer with the document (no undo); background layers
    // then cover the new size. A size that is not positive and finite is
    // refused.
    void resizeDocument(const QSizeF& newSize);
    bool colorizeLayers() const { return m_colorizeLayers; }
    double hueAngle() const { return m_hueAngle; }
    double colorSaturation() const { return m_colorSaturation; }
    double colorBrightness() const { return m_colorBrightness; }

    // ---- AI data
    bool hasAiProperties() const { return m_aiProperties != nullptr; }
    // Made on the first call with the samplers version given then.
    GXAIPropertyStorage* aiProperties(int samplersVersion = 1);
    QList<QVariantMap>& aiGeneratedHistoryArray() { return m_aiHistory; }
    QList<QVariantMap>& aiHistoryImagesDataArray() { return m_aiHistoryImages; }
    // The history's pictures are kept encoded ("imagesData", and the source
    // picture as the file it was read from) and decoded when shown, within
    // the budget of GXAIHistoryPictures; an entry made with its pictures
    // decoded ("images") keeps them.
    GXAIHistoryPictures& aiHistoryPictures();
    // How many results the entry has.
    static qsizetype aiHistoryResultCount(const QVariantMap& entry);
    // Result `index` of the entry, decoded; null outside the entry.
    QImage aiHistoryResult(const QVariantMap& entry, qsizetype index);
    // Its size, without decoding it.
    QSize aiHistoryResultSize(const QVariantMap& entry, qsizetype index);
    // Its encoded file; empty for a result held only decoded.
    static QByteArray aiHistoryResultData(const QVariantMap& entry, qsizetype index);
    // The picture the entry was made from, decoded; null without one.
    QImage aiHistorySourcePicture(const QVariantMap& entry);
    bool aiDontShowEmptyPromptError() const { return m_aiDontShowEmptyPromptError; }
    void setAiDontShowEmptyPromptError(bool value) { m_aiDontShowEmptyPromptError = value; }
    // The AI style preset a package carried; it stays with the document.
    QVariantMap documentAIStyle() const { return m_documentAIStyle; }
    // The AI service's request for a parameter dictionary (the parameter
    // set's form without a proposed seed, with the snapshot's JPEG as
    // "imageData" when there is one): keys in the service's words, the
    // guidance switches from the two image-use switches, the style preset's
    // prompt, the design picture and on request the depth picture of
    // `layer` (may be null) as base64. Renders synchronously.
    QVariantMap prepareLayerForAIRequest(GX3Layer* layer, const QVariantMap& params);

    // ---- The animation and its timeline
    // The document's key-frame animation.
    GXRecorder* recorder() const { return m_recorder.get(); }
    // Puts another animation in place (a null one is ignored).
    void setRecorder(std::shared_ptr<GXRecorder> recorder);
    // The timeline commands of the recorder strip. They move the layers
    // between key points by plain key-value setting (no undo, no
    // recording) and ask the window to redraw.
    // Stops editing the key point being edited (and so recording).
    void stopRecording(QObject* sender);
    // Stops editing, moves the layers to the newest key point, adds a key
    // point of that duration after it (the first call makes the starting
    // state), edits it and marks the document changed.
    void addTimelinePoint(double duration);
    // Closes the animation into a loop whose last transition lasts that long.
    void addTimelineLoopPoint(double duration);
    // Moves the layers to the state of a key point (0 the starting state).
    void goToTimelinePointIndex(int index);
    // Stops editing, moves the layers to a key point (>= 0; negative does
    // nothing), edits it and redraws.
    void editTimelinePointAtIndex(int index);
    // Forgets the animation as one undo step whose undo gives the document
    // the animation back.
    void clearAnimationWithUndo();

    // ---- Plain properties
    bool exportFolderMode() const { return m_exportFolderMode; }
    void setExportFolderMode(bool value) { m_exportFolderMode = value; }
    bool exportDepthMapMode() const { return m_exportDepthMapMode; }
    void setExportDepthMapMode(bool value) { m_exportDepthMapMode = value; }
    QString exportFolderTypeName() const { return m_exportFolderTypeName; }
    void setExportFolderTypeName(const QString& value) { m_exportFolderTypeName = value; }
    bool autosavesInProgress() const { return m_autosavesInProgress; }
    void setAutosavesInProgress(bool value) { m_autosavesInProgress = value; }
    bool shouldSavePreview() const { return m_shouldSavePreview; }
    void setShouldSavePreview(bool value) { m_shouldSavePreview = value; }
    QString sourceURL() const { return m_sourceURL; }
    void setSourceURL(const QString& value) { m_sourceURL = value; }
    double buildVersion() const { return m_buildVersion; }
    QString previewDocumentGUID();
    void setPreviewDocumentGUID(const QString& guid) { m_previewGUID = guid; }
    bool isWizardExportable() const { return m_wizardExportable; }
    void setWizardExportable(bool value) { m_wizardExportable = value; }
    bool isBroken() const { return m_broken; }
    void setBroken(bool broken) { m_broken = broken; }
    QVariantMap viewStartInfo() const { return m_viewStartInfo; }
    bool isPreviewSnapshotted() const { return m_previewSnapshotted; }
    QByteArray snapshotPreviewData() const { return m_snapshotPreviewData; }
    QByteArray snapshotThumbnailData() const { return m_snapshotThumbnailData; }
    QByteArray previewAnimationData() const { return m_previewAnimationData; }
    // The package fonts this document registered for the process.
    QStringList documentFontFiles() const { return m_fontFiles; }
    // Layers that failed to open, by index, for the user's report.
    QStringList skippedLayers() const { return m_skippedLayers; }

    // ---- Refresh notifications and change count
    void validateView();
    void validateLayers();
    void validateSelection();
    void validateText(bool updateText);
    void validateMainMenu();
    void validateSourceForLayerIndex(qsizetype index);
    void validateControls() {}
    void validateControlsWithSender(QObject*) {}
    void notificationAboutChangeSelectionLayerFromIndex(qsizetype, qsizetype) {}
    void updateChangeCount(ChangeType change) override;
    void validateViewAndControlsWithUndo();
    void prepareValidateViewAndControlsWithUndo();
    // The same refresh on behalf of a control's owner, which it names to
    // the controls' refresh; undo and redo both end in it.
    void validateViewAndControlsWithUndoWithSender(QObject* sender);
    void validateViewAndLayersWithUndo();
    void prepareValidateViewAndLayersWithUndo();

    // ---- The archive ("doc.thread")
    QByteArray documentData();
    QByteArray documentDataWithLayers(const QList<GX3Layer*>& layers, double bundleVersion = kArchiveVersion,
                                      bool serializeAImageData = true);
    // The archive as a dictionary, before it is written as a property list.
    QVariantMap documentDictionaryWithLayers(const QList<GX3Layer*>& layers, double bundleVersion,
                                             bool serializeAImageData);
    bool loadDocumentData(const QVariantMap& dictionary);
    bool loadDocumentData(const QVariantMap& dictionary, double bundleVersion);
    // loadDocumentData in three steps, so that a large archive is read
    // between turns of the event loop: the document's own entries (false
    // for an archive too old to hold layers: nothing more to read), the
    // layers of a range, then what refers to the layers.
    bool beginLoadingDocumentData(const QVariantMap& dictionary, double bundleVersion);
    void loadLayersFromDocumentData(const QVariantList& layers, qsizetype from, qsizetype to);
    void finishLoadingDocumentData(const QVariantMap& dictionary);
    // Reads an archive's bytes; an error for data that is no archive or is
    // past the limits.
    Status loadDocumentBytes(const QByteArray& data);
    // The archive's dictionary, checked: the top-level entries of their
    // kinds, counts within the limits.
    static Result<QVariantMap> parseArchive(const QByteArray& data);
    static std::vector<std::unique_ptr<GX3Layer>> layersFromDocumentData(const QByteArray& data);

    // ---- The package
    Result<FileWrapper> fileWrapperOfType(const QString& type) override;
    // What one write leaves out of the package: the style templates are
    // written without the large preview, and may be written without the
    // layers' resources. Options of that write only, never a setting.
    struct PackageOptions
    {
        bool resources = true;
        bool preview = true;
    };
    Result<FileWrapper> fileWrapperOfType(const QString& type, const PackageOptions& options);
    Status readFromFileWrapper(const FileWrapper& wrapper, const QString& type) override;
    Status writeToURL(const QString& path, const QString& type, SaveOperation operation) override;
    bool autosavesInPlace() const override { return true; }
    Status autosave() override;
    QString autosaveElsewhereFolder() const override;
    QString savedVersionsFolder() const override;
    bool mustSaveToNewFile() const override;
    QString fileNameExtensionForType(const QString& type) const override;
    // Opens the package: older types come in untitled, never written back.
    Status openURL(const QString& path);
    void didOpenURL(const QString& path, const QString& type) override;
    // The package's files and archive read on a worker thread, the layers
    // built in parts.
    std::unique_ptr<DocumentReading> makeReading(const QString& path, const QString& type) override;
    // The package's files as a reading takes them: the tree, and the
    // archive's checked dictionary. Safe on any thread.
    struct PackageContents
    {
        FileWrapper wrapper;
        QVariantMap dictionary;
    };
    static Result<PackageContents> readPackageContents(const QString& path, const QString& type,
                                                       const std::atomic<bool>* cancelled = nullptr,
                                                       std::atomic<double>* progress = nullptr);
    // What follows the archive's layers in a package read: the layers given
    // the document's folder, the AI pictures
    // and style, the previews, the note of layers skipped.
    void finishReadingPackage(const FileWrapper& wrapper, const QVariantMap& dictionary);

    // This document's own resources folder, created on first use, laid out
    // like a package ("Resources" content, "Source Images", "Shaders/Custom").
    QString documentFolder();
    // Adds the layers' external files to the package's "Resources"; true
    // when a layer had one. Names that would leave the allowed folders are
    // refused and listed in refusedResources().
    bool copyDocumentResourcesToFileWrapper(FileWrapper& package);
    QStringList refusedResources() const { return m_refusedResources; }
    // The resolved file of one resource reference, confined to the
    // document's folder, the container data folder or the content library;
    // empty when refused.
    QString resolveResource(const QString& reference, QString* nameInPackage, QString* error);
    // Copies a package's resources into the document's folder.
    Status loadDocumentResourcesFromFileWrapper(const FileWrapper& package);
    void loadAiImageResourcesFromFileWrapper(const FileWrapper& package);
    void loadAiStyleFromDocumentDictionary(const QVariantMap& dictionary);

    // ---- Previews
    QString cachedPreviewPath();
    QString cachedThumbnailPath();
    QImage previewImageWithFitSize(double fit, double backingScale);
    QByteArray previewDocumentDataWithFitSize(double fit, const char* format, double backingScale);
    // "previewData" and "thumbnailData" (JPEG), rendered now.
    QVariantMap previewDataCollection();
    // Pixel sizes previewDataCollection renders (preview, thumbnail).
    static QSize previewPixelSize(const QSizeF& documentSize, double fit);
    static double previewFitScale(const QSizeF& documentSize, bool thumbnail);
    void setSnapshotPreviewData(const QByteArray& preview, const QByteArray& thumbnail);
    void setPreviewAnimationData(const QByteArray& data) { m_previewAnimationData = data; }
    // Whether packages are written without previews (tools, benches).
    void setWritesPreviews(bool writes) { m_writesPreviews = writes; }

    // ---- Rendering for export
    // The layers composed in order over the export background (transparent
    // unless an export type says otherwise); a null rect is the whole
    // document at the scale.
    // A 3D layer whose render fails is left out; its title is added to
    // `notRendered` when given.
    CIImage createLayersImage(const QList<GX3Layer*>& layers, const QRectF& rect, double scale,
                              QStringList* notRendered = nullptr) const;
    // The depth pictures of the layers (each in its depth-map drawing mode,
    // back to whole afterwards) over opaque black, cropped to the rect; a
    // null rect is the whole document at the scale.
    CIImage depthMapImageForLayers(const QList<GX3Layer*>& layers, const QRectF& rect, double scale) const;
    // Null layers: all of them. `notRendered` as for createLayersImage.
    QImage renderImageWithSize(const QSizeF& size, double scale, const QRectF& rect,
                               const QList<GX3Layer*>* layers, const QRectF& drawingRect,
                               QStringList* notRendered = nullptr) const;
    // How the last render laid its layers on one by one: the layers
    // prepared from the top down and those of them drawn. The others were
    // hidden by the layers above them, or composed from the bottom up under
    // them (from the highest one laid on otherwise than by source-over).
    struct RenderCounts
    {
        qsizetype prepared = 0;
        qsizetype drawn = 0;
    };
    RenderCounts lastRenderCounts() const;
    QString exportDocumentType() const { return m_exportDocumentType; }
    void setExportDocumentType(const QString& type) { m_exportDocumentType = type; }

    // The request-a-design-set prompt's counter, after a user save: once it
    // has reached its range the prompt comes kRequestSetPromptDelayMs later
    // and the range grows by one.
    void countSaveForRequestSetPrompt();
    static constexpr int kRequestSetPromptDelayMs = 12'000;
    // Shows the request-a-design-set sheet (through the design gallery).
    void showRequestSetDialog();
    // A document window loaded: the counter grows unless the user asked not
    // to be disturbed or has already signed up with an e-mail address.
    static void countDocumentWindowForRequestSetPrompt();

    // Renames the window's entry in the Window menu after the file.
    void setFileURL(const QString& path) override;

    QList<GX3Layer*> layerPointers() const;

    // ---- Undoable operations
    //
    // Each captures what its inverse needs, registers the inverse with the
    // document's undo manager (the document as target), applies the change
    // and refreshes as it says. None opens or closes an undo group, so a
    // caller's command of several calls stays one step; only addLayerWithUndo
    // ("Add Layer") and setSplinesForLayerIndex ("CHANGE_TRANSFORM") name
    // their step. An index, layer or pen point that does not exist changes
    // nothing, registers nothing and is logged.
    using PenDot = std::shared_ptr<GXDot_pt>;
    using PenDotList = QList<PenDot>;

    // Layer list. Indexes of the moves: undoMoveLayerAtIndex takes a drop
    // position counted before the layer is taken out (it lands at to - 1
    // when from < to), undoMoveLevelLayerAtIndex the final index.
    void addLayerWithUndo(std::shared_ptr<GX3Layer> layer);
    void insertLayerWithUndo(std::shared_ptr<GX3Layer> layer, qsizetype index);
    void removeLayerWithUndo(GX3Layer* layer);
    void removeLayerAtIndexWithUndo(qsizetype index);
    void undoReplaceLayer(std::shared_ptr<GX3Layer> layer, qsizetype index);
    void undoMoveLayerAtIndex(qsizetype from, qsizetype to);
    void undoMoveLevelLayerAtIndex(qsizetype from, qsizetype to);
    void setTitleForLayerIndex(const QString& title, qsizetype index);
    // Undo gives every layer back its own earlier state.
    void setLockedForLayers(bool locked, const QList<GX3Layer*>& layers);
    void setVisibleForLayers(bool visible, const QList<GX3Layer*>& layers);

    // Group selections; undoing a removal puts the group back where it was.
    void addGroupSelection(const QStringList& group);
    void removeGroupSelectionAtIndex(qsizetype index);

    // Post effects of a layer, through its data provider's undoable edits.
    QString insertDistortionEffectWithFilterID(const QString& filterID, const QString& name, qsizetype index,
                                               GX3Layer* layer);
    bool insertDistortionEffectWithDictionary(const QVariantMap& effect, qsizetype index, GX3Layer* layer);
    void removeDistortionEffectAtIndexes(const QList<qsizetype>& indexes, GX3Layer* layer);
    void undoMovePostEffectAtIndex(qsizetype from, qsizetype to, GX3Layer* layer);

    // Content sources: each layer of a list gets a copy of its own.
    void setDataSourceForLayer(std::shared_ptr<GX3DataSource> source, GX3Layer* layer);
    void setDataSourceForLayers(std::shared_ptr<GX3DataSource> source, const QList<GX3Layer*>& layers);

    // Style units: the style's place named by the unit's name gets the
    // unit, on the styles of the given layers, each a copy of its own; undo
    // puts back the units replaced, the same objects. A unit without a
    // name changes nothing; a style without such a place is skipped.
    void setUnitForLayers(const GX3Unit* unit, const QList<GX3Layer*>& layers);
    void setUnit3DForLayers(const GX3Unit* unit, const QList<GX3Layer*>& layers);

    // Generic setters. setValueWithKeyPathForLayer records the change for
    // the animation (samples while the recorder records, one per changed
    // leaf of a dictionary; otherwise the recorder is told), sets it and
    // registers its inverse and a view refresh.
    void setValueWithKeyPathForLayer(const QVariant& value, const QString& keyPath, GX3Layer* layer);
    void setValueWithKeyPathForLayersArray(const QVariant& value, const QString& keyPath,
                                           const QList<GX3Layer*>& layers);
    void setOneValueWithKeyForTargets(const QVariant& value, const QString& key, const QList<QObject*>& targets);
    // A list as target is refused with a log line.
    void setOneValueWithKeyForTarget(const QVariant& value, const QString& key, const QVariant& target);
    void setOneValueWithKeyForTarget(const QVariant& value, const QString& key, QObject* target);
    void setOneValueWithKeyPathForTarget(const QVariant& value, const QString& keyPath, QObject* target);
    // Registration only, for a change the caller made itself.
    void setUndoOneValueWithKeyForTarget(const QVariant& oldValue, const QString& key, QObject* target);
    void setUndoOneValueWithKeyPathForTarget(const QVariant& oldValue, const QString& keyPath, QObject* target);
    void setValuesWithKeyPathForTargets(const QVariantList& values, const QString& keyPath,
                                        const QList<QObject*>& targets);
    void setUndoForValuesWithKeyForTargets(const QVariantList& oldValues, const QString& key,
                                           const QList<QObject*>& targets);

    // Refresh steps that take part in undo.
    void undoValidateView();
    void undoValidateTextWithUpdateText(bool updateText);
    void undoValidateText();
    void undoNormalizeBoundsForLayer(GX3Layer*) {}

    // Envelope factors and types.
    void setFactor1ForLayers(const QList<GX3Layer*>& layers, double value);
    void setFactor2ForLayers(const QList<GX3Layer*>& layers, double value);
    void setFactor1_3DForLayer(GX3Layer* layer, double value);
    void setFactor2_3DForLayer(GX3Layer* layer, double value);
    void setFactor1_2DForLayer(GX3Layer* layer, double value);
    void setTransformTypeForLayers(qint32 type, const QList<GX3Layer*>& layers);
    void setTransformType3DForLayer(qint32 type, GX3Layer* layer);
    void setTransformTypeWithSplineForLayer(qint32 type, std::shared_ptr<GXSplines> splines, GX3Layer* layer);
    void setSegmentCountForLayerIndex(quint32 count, qsizetype index);
    void setSplinesForLayerIndex(std::shared_ptr<GXSplines> splines, qsizetype index);
    // Cap of the converted factor: the bend ratio 1 / (1 - c) stays finite.
    static constexpr double kMaxConvertedFactor = 0.999;

    // Envelope handles.
    void undoMoveDotToPointForLayerIndex(const GXDot& dot, const QPointF& point, qsizetype index);
    void setPointInDotForLayerIndex(const QPointF& point, const GXDot& dot, qsizetype index);
    void transformAllDotsForLayer(const QTransform& transform, GX3Layer* layer);
    void setSizeOriginForLayer(const QSizeF& size, const QPointF& origin, GX3Layer* layer);

    // Pen paths: the layer performs each edit.
    void movePenDot(const PenDot& dot, const QPointF& point, int control, bool reflect, bool snap);
    void movePenSegmentForLayer(const PenDot& dot, const QPointF& point, int control, bool reflect, bool snap,
                                GX3Layer* layer);
    void insertPenSegmentAtIndexForLayer(const PenDot& dot, qsizetype index, GX3Layer* layer);
    void removeLastPenSegmentAtIndexForLayer(const PenDot& dot, qsizetype index, GX3Layer* layer);
    void removePenSegmentForLayer(const PenDot& dot, GX3Layer* layer, bool closePath);
    void rearrangePenSegmentsForLayer(const PenDotList& dots, GX3Layer* layer);
    void reversePenSegmentsForLayer(const PenDotList& dots, GX3Layer* layer);
    void replacePenSegmentWithSegmentForLayer(const PenDot& oldDot, const PenDot& newDot, GX3Layer* layer);
    void setDotTagNonSymmetricForDot(bool flag, const PenDot& dot);
    void setDotTagStartForDot(bool flag, const PenDot& dot);

    // ---- Document-level editing
    //
    // Closing while the AI wizard works: the close dialog's answer. True
    // when the document may close now; a wizard that is still working is
    // brought forward (or asked to close) so the user can decide.
    bool documentShouldClose(bool shouldClose) override;

    // Undoable replacement and selection.
    void onlyReplaceLayerWithUndo(std::shared_ptr<GX3Layer> layer, qsizetype index);
    // Called first with (new, old) and selectWithUndo last with (new, old):
    // undo and redo restore the selection after every other step.
    void selectWithUndoLayersAtIndexes(const IndexSet& indexes, const IndexSet& oldIndexes);
    void prepareSelectWithUndoLayersAtIndexes(const IndexSet& indexes, const IndexSet& oldIndexes);
    // Each index set's layers give way to the layers of the array at the same
    // position (the array's first on top, at the place of the set's first
    // layer); all new layers end selected. Unequal counts, an empty set or an
    // index past the end is refused, nothing changed.
    void replaceWithUndoOldLayersIndexSets(const QList<IndexSet>& oldIndexSets,
                                           const QList<QList<std::shared_ptr<GX3Layer>>>& newLayersArrays);
    // The layers of the set in the same mode as the set's first switch mode.
    void convertLayers2D3D(const IndexSet& indexes);
    // One step, named "CHANGE_ORIGIN".
    void moveByPointForLayers(const QPointF& offset, const QList<GX3Layer*>& layers);
    // After a document resize: "scale", "oldDocSize", "newDocSize".
    void allParametresScaleWithInfoForLayers(const QVariantMap& info, const QList<GX3Layer*>& layers);
    // A layer filled by a saved style unit, just above the topmost
    // background layer; its index, or -1 for a file that does not read as a
    // unit (logged, nothing changed).
    qsizetype addLayerWithStyleUnitAtPath(const QString& path, const QString& title, qint64 tag);
    static constexpr qint64 kMaxStyleUnitFileBytes = 16 * 1024 * 1024;
    // A saved style unit's dictionary, read within kMaxStyleUnitFileBytes;
    // the reason when the file is missing, too large or no dictionary
    // (`isPropertyList` then tells whether it read as a property list).
    static Result<QVariantMap> readStyleUnitFile(const QString& path, bool* isPropertyList = nullptr);
    // A rectangle layer whose style takes the unit archive (a gradient or
    // texture unit by its "unit name"; any other name leaves the style as
    // it is); null with the reason when the unit does not read.
    static std::shared_ptr<GX3Layer> layerWithStyleUnitDictionary(const QVariantMap& dictionary, QString* error);

    // Setters with undo; no refresh, no action name.
    void setStrokeColorForStrokeIndex(const QColor& color, qsizetype index, GX3StrokeUnit* strokeUnit);
    void setStrokeStyleForStrokeIndex(int style, qsizetype index, GX3StrokeUnit* strokeUnit);
    void setDataProviderFilterForLayer(const QVariant& path, GX3Layer* layer);
    void setDataProviderFilterForLayers(const QVariant& path, const QList<GX3Layer*>& layers);
    // The texture fill of a layer's 2D style (layers without one are left
    // alone). Each change's inverse gives the fill's picture, reference,
    // key-colour shift and composition back as they were.
    void setTextureImageForLayer(const Image& image, GX3Layer* layer);
    void setTextureImageForLayers(const Image& image, const QList<GX3Layer*>& layers);
    // The older entry point the style inspector still calls (with no
    // reference): the same as setTextureImageForLayers, the picture's name
    // becoming the reference; the caller names the step.
    void setTextureImageDataRefForLayers(const Image& image, const QString& dataRef, const QList<GX3Layer*>& layers);
    // A composition that cannot be read changes nothing and leaves no step.
    Status setTexturePostFilterForLayer(const QString& path, GX3Layer* layer);
    Status setTexturePostFilterForLayers(const QString& path, const QList<GX3Layer*>& layers);
    void setTextureKeyColorForLayer(const QColor& color, GX3Layer* layer);
    void setTextureKeyColorForLayers(const QColor& color, const QList<GX3Layer*>& layers);
    // Reads the key on each target (last to first) and registers itself as
    // its own inverse: a step that only refreshes key-value observers.
    void setValueKeyForTargets(const QString& key, const QList<QObject*>& targets);
    // The document colourise values, moving every layer's value by the
    // change; each names its step ("Hue", "Saturation", "Brightness").
    void setHueAngle(double value);
    void setColorSaturation(double value);
    void setColorBrightness(double value);

    // Snap targets: the document's edges (or centres) and those of every
    // visible layer that is not moving, without repeats.
    QList<double> snapArrayX() const { return {0.0, m_size.width()}; }
    QList<double> snapArrayY() const { return {0.0, m_size.height()}; }
    QList<double> snapArrayCentersX() const { return {m_size.width() / 2, m_size.width() / 2}; }
    QList<double> snapArrayCentersY() const { return {m_size.height() / 2, m_size.height() / 2}; }
    QList<double> snapArrayTargetXForLayers(const QList<GX3Layer*>& moving) const;
    QList<double> snapArrayTargetYForLayers(const QList<GX3Layer*>& moving) const;
    QList<double> snapArrayCentersTargetXForLayers(const QList<GX3Layer*>& moving) const;
    QList<double> snapArrayCentersTargetYForLayers(const QList<GX3Layer*>& moving) const;
    static bool isSnapTargetLayer(const GX3Layer* layer, const QList<GX3Layer*>& snapLayers);
    // The visible layers' covered rectangle grown by the gap on every side
    // (zeros grown by the gap with no visible layer).
    static QRectF totalBoundsForLayers(const QList<GX3Layer*>& layers, double gap);
    QRectF totalLayersBoundsWithGap(double gap) const { return totalBoundsForLayers(layerPointers(), gap); }
    // The union of the layers' drawing boxes turned by their angles about
    // their centres.
    static QRectF extentBoundsForLayers(const QList<GX3Layer*>& layers);

    // ---- Folder and depth-map export ("public.directory")
    //
    // Folder mode: one picture per group of layers and per visible layer
    // (and its glow alone), of exportFolderTypeName's kind; depth-map mode:
    // the design and its depth map as JPEG, with a read-me. Names come from
    // layer titles, made safe for the file system.
    static inline const QString folderType = QStringLiteral("public.directory");
    Result<FileWrapper> folderExportFileWrapper();
    // A new document holding the layers (copies when asked), moved to start
    // at the origin, sized to their extent (or this document's size when a
    // 3D effect draws beyond the object).
    std::unique_ptr<GX3Document> documentWithLayers(const QList<GX3Layer*>& layers, bool copy);
    // "%@-%li.%@" / "%@-%li-glow.%@" for a layer title: "/" becomes "-",
    // control characters "-", and the name is shortened to what the file
    // system takes.
    static QString folderExportFileName(const QString& title, qint64 number, bool glow, const QString& extension);

protected:
    void releaseDocumentFonts();

private:
    void postNotification(const QString& name, const QVariantMap& userInfo = {});
    void applyPackageFolder();
    // Layers that join the document later find its resources too.
    void givePackageFolder(GX3Layer& layer) const;
    static Status checkPackage(const FileWrapper& wrapper);
    void registerDocumentFonts();
    // Registers `inverse` with the document as target; it runs only while
    // the document lives.
    void registerUndo(std::function<void()> inverse);
    std::shared_ptr<GX3Layer> sharedLayer(const GX3Layer* layer) const;
    bool checkLayerIndex(qsizetype index, const char* operation) const;
    void setFlagsForLayers(const QList<QPointer<GX3Layer>>& layers, const QList<bool>& flags, bool locked);
    void insertGroupSelection(const QStringList& group, qsizetype index);
    void setUnitForStyles(const GX3Unit* unit, const QList<QObject*>& styles);
    void placeUnitsInStyles(const QList<QPointer<QObject>>& styles, const QList<std::shared_ptr<GX3Unit>>& units);
    Status changeTextureWithUndo(GX3Layer* layer, const std::function<Status(GX3TextureUnit&)>& change);
    void setSplinesForLayer(std::shared_ptr<GXSplines> splines, GX3Layer* layer);
    enum class AnchoredFactor { Factor1_3D, Factor2_3D, Factor1_2D };
    void setAnchoredFactor(AnchoredFactor which, GX3Layer* layer, double value);
    bool penLayerHoldsDot(GX3Layer* layer, const PenDot& dot, const char* operation) const;
    // A pen layer's frame and its points' marks, which pen edits may change
    // beside the points themselves.
    struct PenLayerState
    {
        QRectF frame;
        QList<std::pair<PenDot, qint64>> tags;
        // The envelope's grid as archived, or nothing when the layer had
        // none (one is made the first time the layer is drawn).
        std::optional<QVariantMap> envelopeGrid;
    };
    static PenLayerState penLayerState(const GX3Layer& layer);
    void registerPenLayerState(GX3Layer* layer);
    void restorePenLayerState(GX3Layer* layer, const PenLayerState& state);
    void setValuesForTargets(const QVariantList& values, const QString& keyPath, const QList<QPointer<QObject>>& targets);

    std::unique_ptr<GXUndoManager> m_undoManager;
    std::shared_ptr<GXRecorder> m_recorder;
    std::unique_ptr<GXAIPropertyStorage> m_aiProperties;
    GX3DocumentWindowInterface* m_window = nullptr;
    QPointer<GXAIStore> m_aiStore;
    GXDesignGalleryInterface* m_gallery = nullptr;

    QSizeF m_size{540, 300};
    qint32 m_units = kUnitsMillimetres;
    std::vector<std::shared_ptr<GX3Layer>> m_layers;
    QList<QStringList> m_groupSelections;
    bool m_hasGroupArray = false;
    bool m_wizardExportable = false;
    QString m_exportDocumentType;
    QVariantMap m_viewStartInfo;
    bool m_broken = false;
    QByteArray m_snapshotPreviewData;
    QByteArray m_snapshotThumbnailData;
    QByteArray m_previewAnimationData;
    bool m_previewSnapshotted = false;
    QList<QVariantMap> m_aiHistory;
    QList<QVariantMap> m_aiHistoryImages;
    std::unique_ptr<GXAIHistoryPictures> m_aiHistoryPictures;
    QVariantMap m_documentAIStyle;
    QString m_documentAIStyleName;
    bool m_exportFolderMode = false;
    bool m_exportDepthMapMode = false;
    bool m_autosavesInProgress = false;
    bool m_shouldSavePreview = false;
    bool m_colorizeLayers = false;
    bool m_aiDontShowEmptyPromptError = false;
    QString m_exportFolderTypeName;
    double m_hueAngle = 0.0;
    double m_colorSaturation = 1.0;
    double m_colorBrightness = 0.0;
    QString m_sourceURL;
    double m_buildVersion = 0.0;
    QString m_previewGUID;
    QStringList m_skippedLayers;
    QStringList m_refusedResources;
    QString m_documentFolder;
    // The package fonts this document holds a registration of.
    QStringList m_fontFiles;
    bool m_writesPreviews = true;
    mutable QRecursiveMutex m_renderMutex;
    mutable RenderCounts m_lastRenderCounts;
    // The part of a save's reported work a render stands for.
    double m_longWorkStart = 0.0;
    double m_longWorkSpan = 0.0;
};
