#pragma once

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class CIFilter;
class GX3DataProvider2D;
class GXPopoverContentView;
class GXPopUpButton;

// The settings view of one post effect, built afresh from the effect's input
// keys and attribute dictionary each time it is shown: a check box per
// switch, a labelled slider group per number, a picture group (texture well
// with placement, inversion, pan and rotation) per image input. Every control
// is bound to the effect's parameters through the window's selected-layers
// controller, so editing one edits the selected layers with undo.
//
// Layout figures are y up from the view's bottom edge, 208 points wide; rows
// are laid from the top down.
class GXPostEffectSettingsView
{
public:
    GXPostEffectSettingsView() = delete;

    static constexpr double kWidth = 208;
    // The height of a slider row's group (the factory's own).
    static constexpr double kSliderGroupHeight = 27;
    // Room kept right of a control wider than kWidth allows.
    static constexpr double kRightInset = 8;
    // The width a settings view needs: kWidth, or more when a control it
    // shows reaches further (the rotation field of a picture group with its
    // extra controls), so that nothing is cut off on the right.
    static int contentWidth(const QWidget* view);
    // Shows or hides the extra controls of the view's picture group: the
    // group grows or shrinks below its top and the rows under it move with
    // its bottom edge. Returns the size the view needs now (the view itself
    // is resized by whoever shows it).
    static QSize showExpandControls(GXPopoverContentView* view, bool show);
    // Whether picture groups show their extra controls.
    static inline const QString expandControlsKey = QStringLiteral("BumpMapExpandControls_Effects");
    // The command a picture group's expand button names.
    static inline const QByteArray expandAction = QByteArrayLiteral("toggleExpandControls:");

    // The inputs of an effect's filter: its keys in order, and its
    // attributes with each texture input (which the filters leave out of
    // their attributes, setting it from a file reference) described as an
    // image input. Empty for an effect that is not a filter.
    struct Inputs
    {
        QStringList keys;
        QVariantMap attributes;
        bool isEmpty() const { return keys.isEmpty(); }
    };
    static Inputs inputsOfFilter(const CIFilter* filter);
    static Inputs inputsOfEffect(GX3DataProvider2D* provider, qsizetype index);

    // Whether an input gets a control. Without attributes every key but the
    // pipeline's own inputs does.
    static bool isPublicDistortionEffectInputKey(const QString& key, const QVariantMap* attributes);
    // The name an input's controls show, before localisation: the display
    // name its attributes give, else its key in words ("inputTexture" is
    // "Texture").
    static QString displayNameOfInput(const QString& key, const QVariantMap& attributes);
    // The texture-group keys are controlled from the picture row.
    static bool isUseAlternateControls() { return true; }
    // The view's height; 0 for an effect without inputs to show.
    static double settingsViewHeightForInputKeys(const QStringList& keys, const QVariantMap& attributes);
    // The view for the effect `identifier`, its controls bound under
    // `windowController` ("selectedLayersController.selection..."). The
    // picture wells send `textureTarget`'s distortionEffectTextureImageView
    // (when it has one) and their expand buttons the expandAction command.
    static GXPopoverContentView* settingsViewForInputKeys(const QStringList& keys, const QVariantMap& attributes,
                                                         const QString& identifier, QObject* windowController,
                                                         QObject* textureTarget = nullptr);

    // The key paths of an effect's parameters.
    static QString inputPath(const QString& identifier, const QString& key);
    static QString imagePath(const QString& identifier, const QString& key);
};

// The placement pop-up's chosen tag as a property a binding can hold.
class GXPopUpSelectedTag : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int selectedTag READ selectedTag WRITE setSelectedTag NOTIFY selectedTagChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)

public:
    explicit GXPopUpSelectedTag(GXPopUpButton* popUp);
    int selectedTag() const;
    void setSelectedTag(int tag);
    bool isEnabled() const;
    void setEnabled(bool enabled);

signals:
    void selectedTagChanged(int tag);
    void enabledChanged(bool enabled);

private:
    GXPopUpButton* m_popUp;
};

// What the texture wells of the settings ask of the texture browser; the
// browser applies the chosen texture to the effect the well names.
class GXTextureBrowser
{
public:
    // The item kind of the post effects' texture wells.
    static inline const QString distortionEffectTextureMaps = QStringLiteral("DISTORTION_EFFECT_TEXTURE_MAPS");

    virtual ~GXTextureBrowser() = default;
    // Shows the textures of `itemKind` at `at` (global), for `delegate` (the
    // window controller) and the well `sender`.
    virtual void showTexturesOfKind(const QString& itemKind, const QPoint& at, QObject* delegate, QWidget* sender) = 0;
};
