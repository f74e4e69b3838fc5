#pragma once

#include "Sources/Core3/Shading/GXCustomShaderLibrary.h"
#include "Sources/Core3/Shading/GXCustomShaderModel.h"

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QUrl>

#include <functional>
#include <vector>

class GXCircularSlider;
class GXColorWell;
class GXLetterView;
class GXSharpImageView;
class GXStepper;
class GXTextField;
class GXCustomShaderController;
class GXSlider;
class QAbstractButton;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QTabWidget;
class QToolButton;

// The ball list of the editor: the custom folder's balls in two columns of
// miniatures with their titles, the selected ball outlined and the
// right-clicked one filled while its menu is open.
class GXShaderMatrixView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int cellWidth = 88;
    static constexpr int cellHeight = 90;
    static constexpr int spacingX = 2;
    static constexpr int spacingY = 8;

    explicit GXShaderMatrixView(GXCustomShaderController* controller, QWidget* parent = nullptr);

    QRect cellFrame(int cell) const;
    // The title's place in a cell frame: (x + 5, y + height − 18, width − 10, 15) y-up, so
    // the bottom strip of the frame.
    static QRect rectTitleByFrame(const QRect& frame);
    int cellAt(const QPoint& point) const;
    // Drops the kept miniature of a ball so the next drawing reads it again.
    void removePreview(const QString& path);
    void refit();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QImage miniatureFor(const QString& path);
    GXCustomShaderController* m_controller;
    QHash<QString, QImage> m_miniatures;
};

// The ball preview: the ball being edited and, in light-point mode, a
// marker per light that can be dragged to set the light's direction.
class GXShaderView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int previewSide = 256;
    explicit GXShaderView(GXCustomShaderController* controller, QWidget* parent = nullptr);
    // The 512-pixel ball rendered into a preview of `side` points at the
    // screen's pixel ratio.
    static QImage renderBall(const CIImage& ball, int side, qreal ratio);
    // The light being dragged; GXShaderLightPoints::noLight when none.
    int keepNumber() const { return m_keepNumber; }
    // The markers' points in widget coordinates (y down): main light first.
    std::vector<QPointF> markerPoints() const;
    QPointF centre() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    GXCustomShaderController* m_controller;
    int m_keepNumber;
};

// The custom ball editor: a window-modal dialog over a document window in
// which the user lists, makes, edits, renames and deletes his own balls
// (the custom shaders folder). A ball is lit by a main light and any number
// of highlights (first tab) or is a picture (second tab). When it closes
// it tells the opener the button's tag (1 apply) and the selected ball.
class GXCustomShaderController : public QDialog
{
    Q_OBJECT
public:
    // Called when the dialog ends: the tag (1 apply) and the selected ball.
    using SheetDidEnd = std::function<void(int returnCode, const QString& path)>;
    // Shows files to the user; answers the chosen path or empty.
    using FilePicker = std::function<QString(const QString& caption, const QString& filter)>;
    using UrlOpener = std::function<bool(const QUrl&)>;

    static constexpr int applyTag = 1;
    static constexpr int tabWidthChange = 326;
    static constexpr int highlightBoxWidth = 334;
    static constexpr int highlightBoxHeight = 73;
    static constexpr int highlightBoxGap = 3;
    static inline const QString helpPage = QStringLiteral("Help/material_editor.html");
    static inline const QString sampleTextName = QStringLiteral("Font1@2x.tif");

    // The one editor of the process, made on first call.
    static GXCustomShaderController* sharedCustomShaderController();
    explicit GXCustomShaderController(QWidget* parent = nullptr);
    ~GXCustomShaderController() override;

    // Fills the list, opens the named ball (a file name with ".xml"; the
    // first when empty, a new ball when not in the folder) and shows the
    // dialog window-modal over `window`.
    bool showDialogWithDelegate(QWidget* window, SheetDidEnd done, const QString& title);
    // Ends the dialog: tag 1 writes the ball, any other reads it back.
    void close(int tag);
    // Escape and the window's close button cancel.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public:

    GXCustomShaderModel& model() { return m_model; }
    GXCustomShaderLibrary& library() { return m_library; }
    QString resultPath() const { return m_resultPath; }
    void setFilePicker(FilePicker picker) { m_filePicker = std::move(picker); }
    void setUrlOpener(UrlOpener opener) { m_urlOpener = std::move(opener); }

    // ---- The list ----------------------------------------------------------------------
    // A click on a cell (the list's action): another ball is switched to
    // (the ball left is written first); the selected ball's title clicked
    // again starts renaming; anywhere else on it ends a rename.
    void selectMatrixBall(int cell, bool onTitle);
    // Ctrl (the platform's Command) + double click reveals the ball's folder.
    void doubleClick(int cell, Qt::KeyboardModifiers modifiers);
    void rightClick(int cell, const QPoint& globalPosition);
    void addNewBall();
    void copyBall();
    void deleteBall();
    void startRenamingBall();
    void completeBallRenaming();
    void cancelBallRenaming();
    void saveBall();
    void revertToSaved();
    void loadImage();
    // A picture dropped or pasted on the picture well becomes the ball picture.
    void loadImageFromWell(const Image& picture);
    GXSharpImageView* imageWell() const { return m_imageWell; }
    void createFromImage();
    // Loads any ball file into the editing state (the list stays).
    void openBallFile();
    void help();
    static QUrl helpPageUrl();
    QLineEdit* renameField() const { return m_renameField; }
    GXShaderMatrixView* matrixView() const { return m_matrix; }

    // ---- Tabs ------------------------------------------------------------------------
    // Tab 1 narrows the window by 326 points about its centre, tab 0 widens
    // it again; the same tab twice changes nothing.
    void changeTabView(int index);
    QTabWidget* tabView() const { return m_tabs; }

    // ---- Lighting and highlights -----------------------------------------------------
    // The frame of a highlight box's member by key ("shineSlider", "color",
    // "borderStepper", "sideStrip", ...) in the box's own coordinates, y
    // up; the three side buttons' frames are in the side strip. Empty for an
    // unknown key.
    static QRectF highlightBoxMemberFrame(const QString& key);
    // The frame of highlight box i in the highlight list (y down): the
    // first at the top, each 3 points below the one before.
    static QRect highlightBoxFrame(int index);
    QWidget* highlightBox(int index) const;
    int highlightBoxCount() const { return int(m_boxes.size()); }
    QCheckBox* highlightsCheckBox() const { return m_highlightsCheck; }
    QAbstractButton* addHighlightButton() const { return m_addHighlight; }
    void addControls();
    void deleteControls(int index);
    void upButton(int index);
    void downButton(int index);
    void desableControls(int index, bool on);
    void desabledAllMiniSpecular(bool on);
    // The controls show the editing state again.
    void fromValuesToControls();
    // Drops the kept ball and redraws the previews.
    void reDraw();
    // The ball being edited as the previews draw it (512 pixels, kept until
    // the next change).
    CIImage ballImage();
    // The highlight's box marked (the preview's drag), or none (−2).
    void setHighlight(int index);
    int highlightedBox() const { return m_highlighted; }
    void scrollForNumber(int index);
    // A dragged light's new direction (from the preview).
    void setElevationAzimuthForNumPoint(double elevation, double azimuth, int index);

    bool draggedMode() const;
    void draggedModeCheck(bool on);
    GXShaderView* shaderView() const { return m_preview; }
    GXCircularSlider* azimuthSlider() const { return m_azimuth; }
    GXSlider* elevationSlider() const { return m_elevation; }
    // The ball, diffuse and specular colour wells of the main light.
    QList<GXColorWell*> mainColorWells() const;

    // The controls of one part of the main light: shininess as slider,
    // field and stepper, spot size as slider and field, border as field and
    // stepper.
    struct LightPartControls
    {
        GXSlider* shineSlider = nullptr;
        GXTextField* shineField = nullptr;
        GXStepper* shineStepper = nullptr;
        GXSlider* spotSlider = nullptr;
        GXTextField* spotField = nullptr;
        GXTextField* borderField = nullptr;
        GXStepper* borderStepper = nullptr;
    };
    const LightPartControls& specularControls() const { return m_specular; }
    const LightPartControls& diffuseControls() const { return m_diffuse; }

    // ---- Sample text -----------------------------------------------------------------
    // The sample lit with the ball: the text's height field through
    // "CIShadedMaterial", with a texture kept inside the letters when one is
    // loaded.
    CIImage drawingText();
    // Our own sample text: light letters on a clear ground.
    static QImage sampleTextPicture();
    void openShape();
    void closeShape();
    void openTexture();
    void closeTexture();
    void setShadingScale(double scale);
    void setHeightFieldRadius(double radius);

    // The pictures the dialog draws for itself: the highlight box's
    // buttons ("shader_spot_delete", "shader_spot_up", "shader_spot_down").
    static QImage highlightButtonPicture(const QString& name, int side);

private:
    void refillList();
    void buildMainControls(QWidget* tab);
    void buildHighlightBoxes();
    void mainControlChanged();
    void highlightValueChanged(int index, const QString& key, double value);
    void highlightColorChanged(int index, const QColor& color);
    void buildLightPart(QWidget* tab, QGridLayout* grid, int row, const QString& title,
                        LightPartControls& part, double GXCustomShaderModel::*shine,
                        double GXCustomShaderModel::*spot, double GXCustomShaderModel::*border);
    void fillLightPart(const LightPartControls& part, double shine, double spot, double border);
    QString pickFile(const QString& caption, const QString& filter);

    GXCustomShaderModel m_model;
    GXCustomShaderLibrary m_library;
    SheetDidEnd m_done;
    FilePicker m_filePicker;
    UrlOpener m_urlOpener;
    QString m_resultPath;
    int m_renamingCell = -1;
    int m_highlighted = -2;
    int m_tabWidthTaken = 0;
    bool m_filling = false;
    CIImage m_ballImage;
    bool m_ballImageKept = false;

    GXShaderMatrixView* m_matrix = nullptr;
    QScrollArea* m_matrixScroll = nullptr;
    QLineEdit* m_renameField = nullptr;
    QTabWidget* m_tabs = nullptr;
    GXShaderView* m_preview = nullptr;
    QCheckBox* m_draggedModeCheck = nullptr;
    GXLetterView* m_sample = nullptr;
    GXLetterView* m_sampleSmall = nullptr;
    GXSharpImageView* m_imageWell = nullptr;
    GXSlider* m_imageRotation = nullptr;

    GXCircularSlider* m_azimuth = nullptr;
    GXSlider* m_elevation = nullptr;
    GXSlider* m_rotate = nullptr;
    LightPartControls m_specular;
    LightPartControls m_diffuse;
    GXColorWell* m_colorBall = nullptr;
    GXColorWell* m_colorDiffuse = nullptr;
    GXColorWell* m_colorSpec = nullptr;

    QCheckBox* m_highlightsCheck = nullptr;
    QAbstractButton* m_addHighlight = nullptr;
    QScrollArea* m_highlightScroll = nullptr;
    QWidget* m_highlightList = nullptr;
    QList<QWidget*> m_boxes;

    QImage m_shape;
    QImage m_texture;
    double m_shadingScale = 10;
    double m_heightRadius = 10;
};
