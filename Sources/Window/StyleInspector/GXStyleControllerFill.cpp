// The FILL section of the 2D style inspector: the fill-kind switcher and its
// pages, the plain-colour and gradient actions, the gradient preset pop-over,
// and the MISC section's blend-mode list. Member functions of
// GXStyleController, kept apart from the EFFECTS and MASK code.
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/KeyValue.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Controls/GXSharpImageView.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ImageAppropriateColor.h"
#include "Sources/Window/Document/WindowAdditions.h"
#include "Sources/Window/Textures/GXTextureBrowserView.h"

#include "Platform/CoreImage/CIFilter.h"
#include "Platform/Foundation/PathNames.h"
#include "Platform/Foundation/PropertyList.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXCircularSlider.h"
#include "Sources/Controls/GXCollectionView.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXFlatButton.h"
#include "Sources/Controls/GXGradientControl.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXPopoverContentView.h"
#include "Sources/Controls/GXSharpButton.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXStereoSlider.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Controls/SwitcherMatrix.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3PictureSprayUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style2D/GX3TextureUnit.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/Shading/GXShaderController.h"

#include <QButtonGroup>
#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// Builds the fill pages, turns the user's actions on them into changes of the selected layers and,
// in the other direction, shows a layer's fill in the controls. Actions arrive in fillMode,
// fillControls, textureControls or the texture and spray methods, which write mainly through
// setValueForSelection; updateFillSection and updateFillControlsWithType carry the layer's state
// back. Pages are found by object name, and the texture and spray browsers are made when their
// page is first shown. A gradient preset is read and checked before a layer is changed.
// buildFillPane has to run first, since the other methods use the controls it makes.
Q_DECLARE_LOGGING_CATEGORY(lcStyleInspector)

namespace {

// These paths start at a layer, as setValueForSelection expects. The bindings use paths that start
// at the window controller, so the two kinds cannot be swapped.
const QString kIsFillPath = QStringLiteral("styleUnit2D.isFill");
const QString kFillTypePath = QStringLiteral("styleUnit2D.fillType");
const QString kGradientTypePath = QStringLiteral("styleUnit2D.gradientUnit.type");
const QString kIsGradientPath = QStringLiteral("styleUnit2D.gradientUnit.isGradient");

// These are the object names of the stacked pages. They have to match the page strings in
// kSwitcherCells, because pages are found by comparing names as text.
const QString kPageGradient = QStringLiteral("Gradient");
const QString kPageTexture = QStringLiteral("Texture");
const QString kPageShading = QStringLiteral("Shading");
const QString kPageParticles = QStringLiteral("Particles");
// Names of the two sets of controls under the texture browser. An identifier that comes with the
// browser's textureControlsPageRequested signal must equal one of them for the page to change.
const QString kTextureControlsPicture = QStringLiteral("TEXTURE");
const QString kTextureControlsVectorTile = QStringLiteral("SMART_TEXTURE");

// The switcher's cells by column: picture, page, fill type, tool tip.
struct SwitcherCell
{
    const char* imageName;
    const char* page;
    // Stored as the button's tag and handed to updateFillControlsWithType after a click. Plain
    // colour has no cell of its own: column 0 carries FillGradient and serves both.
    qint32 fillType;
    const char* toolTip;
};
// The position in this table is the switcher column and must agree with the numbers in
// switcherColumnForFillType; FillShading, for example, is column 2 in both.
constexpr SwitcherCell kSwitcherCells[] = {
    {"fill_color", "Gradient", GX3StyleUnit2D::FillGradient, "Color"},
    {"fill_texture", "Texture", GX3StyleUnit2D::FillTexture, "Texture"},
    {"fill_shader", "Shading", GX3StyleUnit2D::FillShading, "Shading"},
    {"fill_spray", "Particles", GX3StyleUnit2D::FillPictureSpray, "Spray"},
};

// Our display names of the imaging engine's compositing filters, in the
// words the desktop's own filter browser would use.
const QHash<QString, QString>& filterDisplayNames()
{
    // Built at the first call and kept. The wording has an effect beyond display: blendModeTitle
    // cuts a trailing Blend Mode, so Color Burn Blend Mode is shown as Color Burn. A filter that
    // is missing here gives an empty string, which makes blendModeTitle ask the imaging engine.
    static const QHash<QString, QString> names = {
        {QStringLiteral("CISourceAtopCompositing"), QStringLiteral("Source Atop")},
        {QStringLiteral("CIAdditionCompositing"), QStringLiteral("Addition")},
        {QStringLiteral("CIColorBlendMode"), QStringLiteral("Color Blend Mode")},
        {QStringLiteral("CIColorBurnBlendMode"), QStringLiteral("Color Burn Blend Mode")},
        {QStringLiteral("CIColorDodgeBlendMode"), QStringLiteral("Color Dodge Blend Mode")},
        {QStringLiteral("CIDarkenBlendMode"), QStringLiteral("Darken Blend Mode")},
        {QStringLiteral("CIDifferenceBlendMode"), QStringLiteral("Difference Blend Mode")},
        {QStringLiteral("CIDivideBlendMode"), QStringLiteral("Divide Blend Mode")},
        {QStringLiteral("CIExclusionBlendMode"), QStringLiteral("Exclusion Blend Mode")},
        {QStringLiteral("CIHardLightBlendMode"), QStringLiteral("Hard Light Blend Mode")},
        {QStringLiteral("CIHueBlendMode"), QStringLiteral("Hue Blend Mode")},
        {QStringLiteral("CILightenBlendMode"), QStringLiteral("Lighten Blend Mode")},
        {QStringLiteral("CILinearBurnBlendMode"), QStringLiteral("Linear Burn Blend Mode")},
        {QStringLiteral("CILinearDodgeBlendMode"), QStringLiteral("Linear Dodge Blend Mode")},
        {QStringLiteral("CILuminosityBlendMode"), QStringLiteral("Luminosity Blend Mode")},
        {QStringLiteral("CIMaximumCompositing"), QStringLiteral("Maximum")},
        {QStringLiteral("CIMinimumCompositing"), QStringLiteral("Minimum")},
        {QStringLiteral("CIMultiplyBlendMode"), QStringLiteral("Multiply Blend Mode")},
        {QStringLiteral("CIMultiplyCompositing"), QStringLiteral("Multiply")},
        {QStringLiteral("CIOverlayBlendMode"), QStringLiteral("Overlay Blend Mode")},
        {QStringLiteral("CIPinLightBlendMode"), QStringLiteral("Pin Light Blend Mode")},
        {QStringLiteral("CISaturationBlendMode"), QStringLiteral("Saturation Blend Mode")},
        {QStringLiteral("CIScreenBlendMode"), QStringLiteral("Screen Blend Mode")},
        {QStringLiteral("CISoftLightBlendMode"), QStringLiteral("Soft Light Blend Mode")},
        {QStringLiteral("CISubtractBlendMode"), QStringLiteral("Subtract Blend Mode")},
    };
    return names;
}

// Cuts punctuation and spaces from both ends but keeps them inside the text, so a quoted name
// loses its quotes while Color-Burn keeps its hyphen. Text made of nothing else comes back empty.
QString trimmedOfPunctuation(QString text)
{
    auto isTrimmed = [](QChar c) { return c.isPunct() || c.isSpace(); };
    while (!text.isEmpty() && isTrimmed(text.front()))
        text.remove(0, 1);
    while (!text.isEmpty() && isTrimmed(text.back()))
        text.chop(1);
    return text;
}

// An item without a tag reads as 0, just like a real tag 0; selectItemWithTag tests for that case
// itself.
int tagOf(const QComboBox& popUp, int index)
{
    return popUp.itemData(index, ControlAdditions::TagRole).toInt();
}

int selectedTag(const QComboBox& popUp)
{
    // No selection reads as 0 too, so a caller for whom 0 is not a valid choice has to test for
    // it, as fillControls does with kindTag > 0.
    return popUp.currentIndex() < 0 ? 0 : tagOf(popUp, popUp.currentIndex());
}

void selectItemWithTag(QComboBox& popUp, int tag)
{
    // The null test keeps an untagged item from matching tag 0. When no item has the tag, the
    // pop-up keeps its present choice.
    for (int i = 0; i < popUp.count(); ++i)
        if (tagOf(popUp, i) == tag && !popUp.itemData(i, ControlAdditions::TagRole).isNull()) {
            popUp.setCurrentIndex(i);
            return;
        }
}

void addTaggedItem(QComboBox& popUp, const QString& title, int tag)
{
    popUp.addItem(title);
    popUp.setItemData(popUp.count() - 1, tag, ControlAdditions::TagRole);
}

void selectPage(QStackedWidget* tabs, const QString& name)
{
    if (!tabs)
        return;
    // A name that no page has leaves the shown page as it is. Changing the index makes the stack
    // send currentChanged, which for the fill pages runs fillPageWillShow and so may create a
    // browser.
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->objectName() == name) {
            if (tabs->currentIndex() != i)
                tabs->setCurrentIndex(i);
            return;
        }
}

QWidget* page(QStackedWidget* tabs, const QString& name)
{
    auto* widget = new QWidget();
    widget->setObjectName(name);
    // addWidget gives the page to the stack, which owns it from then on.
    tabs->addWidget(widget);
    return widget;
}

// The preset pop-over's picks reach the inspector through this.
class GradientPresetPicker : public QObject, public GXCollectionViewDelegate
{
public:
    // A child of the controller, so it does not outlive the object it calls back.
    GradientPresetPicker(GXStyleController* owner)
        : QObject(owner), m_owner(owner)
    {
    }
    // Names the callback this delegate answers; another one added to the class has to be reported
    // here as well.
    int implementedCalls() const override { return DidSelectItems; }
    void collectionViewDidSelectItems(GXCollectionView* view, bool same, const QModelIndex& pressed) override
    {
        if (!same || !pressed.isValid())
            return;
        view->setCurrentIndex(pressed);
        // Rows of the view and entries of the preset list run in the same order, so the row number
        // is enough to find the preset.
        m_owner->selectGradientItem(pressed.row());
    }

private:
    GXStyleController* m_owner;
};

} // namespace

// ---- Tables ----------------------------------------------------------------------------

int GXStyleController::switcherColumnForFillType(qint32 fillType)
{
    // Plain colour and gradient share column 0 because they share a page. An unknown type gives
    // -1, which a caller must test before using the result as an index into kSwitcherCells.
    switch (fillType) {
    case GX3StyleUnit2D::FillColor:
    case GX3StyleUnit2D::FillGradient:
        return 0;
    case GX3StyleUnit2D::FillTexture:
        return 1;
    case GX3StyleUnit2D::FillShading:
        return 2;
    case GX3StyleUnit2D::FillPictureSpray:
        return 3;
    default:
        return -1;
    }
}

QString GXStyleController::fillPageForFillType(qint32 fillType)
{
    const int column = switcherColumnForFillType(fillType);
    return column < 0 ? QString() : QLatin1String(kSwitcherCells[column].page);
}

int GXStyleController::gradientPopUpTagForKind(qint32 kind)
{
    // The pop-up offers linear, radial and oval; the other stored kinds show
    // as the nearest of them.
    switch (kind) {
    case GX3GradientUnit::Radial:
    case GX3GradientUnit::Oval:
        return GX3GradientUnit::RadialReversed;
    // The pop-up has no item for the reversed linear kind; looking for its own tag would find
    // nothing and leave an older choice showing.
    case GX3GradientUnit::LinearReversed:
        return GX3GradientUnit::Linear;
    default:
        return kind;
    }
}

QString GXStyleController::blendModeTitle(const QString& filterName, qsizetype index)
{
    // Entry 0 of a filter table stands for the default, whatever filter it names.
    if (index == 0)
        return StringAdditions::localizedString(QStringLiteral("Default"));
    // Our own names first, then the imaging engine's, then the bare name.
    QString title = filterDisplayNames().value(filterName);
    if (title.isEmpty())
        title = CIFilter::localizedNameForFilterName(filterName);
    if (title.isEmpty())
        title = filterName;
    // Two filters would otherwise end up with one title: CIMultiplyBlendMode is shortened to
    // Multiply below, and the compositing filter is called Multiply from the start.
    if (filterName == QLatin1String("CIMultiplyCompositing") && title == QLatin1String("Multiply"))
        title = QStringLiteral("Multiply Compositing");
    static const QString suffix = QStringLiteral(" Blend Mode");
    // A title may also put the words first, in the user's language. With the prefix Blend Mode,
    // the title Blend Mode: Soft loses 11 characters, the prefix and the one after it, and the
    // trim turns the rest into Soft.
    const QString prefix = StringAdditions::localizedString(QStringLiteral("Blend Mode"));
    if (title.endsWith(suffix))
        title.chop(suffix.size());
    else if (!prefix.isEmpty() && title.startsWith(prefix))
        title = trimmedOfPunctuation(title.mid(prefix.size() + 1));
    return title;
}

QList<GXStyleController::BlendModeItem> GXStyleController::blendModeItems(const QStringList& filterNames)
{
    QList<BlendModeItem> items;
    for (qsizetype i = 0; i < filterNames.size(); ++i) {
        const QString& name = filterNames.at(i);
        // Stored blend modes are indexes into the table: a left-out entry
        // still counts, so every later item keeps its index as its tag.
        if (name == QLatin1String("CISourceAtopCompositing"))
            continue;
        BlendModeItem item;
        item.tag = i;
        // An empty name marks a separator. It uses up an index as well, so the entries after it
        // are not renumbered.
        if (name.isEmpty()) {
            item.isSeparator = true;
        } else {
            item.title = blendModeTitle(name, i);
            item.filterName = name;
        }
        items << item;
    }
    return items;
}

// ---- Building ----------------------------------------------------------------------------

void GXStyleController::buildFillPane()
{
    // m_miscView has to exist before this runs, as buildBlendModePopUp puts its title there.
    m_fillView = new QWidget();
    // The section takes the inspector's free height: its texture and spray
    // pages hold browsers that grow with it.
    m_fillView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_fillView->setObjectName(QStringLiteral("fillView"));
    auto* layout = new QVBoxLayout(m_fillView);

    m_fillTabView = new QStackedWidget(m_fillView);
    m_fillTypeSwitcherMatrix = new SwitcherMatrix(4, m_fillView);
    for (int column = 0; column < 4; ++column) {
        const SwitcherCell& cell = kSwitcherCells[column];
        GXFlatButton* button = m_fillTypeSwitcherMatrix->cellAt(column);
        button->setImageName(QLatin1String(cell.imageName));
        // Page name and fill type are kept on the button itself; fillMode reads the type back from
        // the tag of the selected column.
        ControlAdditions::setRepresentedObject(button, QString(QLatin1String(cell.page)));
        ControlAdditions::setTag(button, cell.fillType);
        button->setToolTip(StringAdditions::localizedString(QLatin1String(cell.toolTip)));
    }
    m_fillTypeSwitcherMatrix->setTabView(m_fillTabView);
    // idClicked follows a user's click and not a setChecked from code, so updateFillSection can
    // check a cell without starting a change.
    connect(m_fillTypeSwitcherMatrix->group(), &QButtonGroup::idClicked, this,
            [this] { fillMode(m_fillTypeSwitcherMatrix); });
    layout->addWidget(m_fillTypeSwitcherMatrix);
    layout->addWidget(m_fillTabView);

    buildGradientPage(page(m_fillTabView, kPageGradient));
    buildTexturePage(page(m_fillTabView, kPageTexture));
    QWidget* shading = page(m_fillTabView, kPageShading);
    // Made together with the pane and not at the first show of its page: makeBindings and
    // updateFillControlsWithType use it whether or not the page has been opened.
    m_shaderController = new GXShaderController(this);
    (new QVBoxLayout(shading))->addWidget(m_shaderController->view());
    QWidget* particles = page(m_fillTabView, kPageParticles);
    m_particlesBrowserHost = new QWidget(particles);
    m_particlesBrowserHost->setObjectName(QStringLiteral("particlesBrowserHost"));
    (new QVBoxLayout(particles))->addWidget(m_particlesBrowserHost);
    selectPage(m_fillTabView, kPageGradient);
    // Connected after the pages are added and the first one is chosen, so that building the pane
    // does not set off the creation of a browser.
    connect(m_fillTabView, &QStackedWidget::currentChanged, this, &GXStyleController::fillPageWillShow);

    buildGradientBrowserPopover();
    buildBlendModePopUp();
    // Has to come after the calls above, which create the reset button, the key-colour well, the
    // blend-mode title and the plain and gradient cells that it adjusts.
    applyLanguageAdjustments(GXEnvironment::languageCode());
}

void GXStyleController::buildGradientPage(QWidget* gradientPage)
{
    auto* layout = new QVBoxLayout(gradientPage);
    auto* colorRow = new QHBoxLayout();
    m_fillColorWell = new GXColorWell(gradientPage);
    m_fillColorWell->setObjectName(QStringLiteral("fillColorWell"));
    connect(m_fillColorWell, &GXColorWell::action, this, [this] { fillControls(m_fillColorWell); });
    colorRow->addWidget(m_fillColorWell);

    // Plain colour (tag 0) or gradient (tag 1).
    m_plainOrGradientFillMatrix = new QButtonGroup(gradientPage);
    m_plainOrGradientFillMatrix->setExclusive(true);
    const char* titles[] = {"Plain", "Gradient"};
    for (int tag = 0; tag < 2; ++tag) {
        auto* cell = new QToolButton(gradientPage);
        cell->setCheckable(true);
        cell->setText(StringAdditions::localizedString(QLatin1String(titles[tag])));
        ControlAdditions::setTag(cell, tag);
        // The group id equals the tag. fillControls depends on it, taking id 0 for plain and
        // anything else for gradient, and updateFillSection finds the cell to check by the same
        // ids.
        m_plainOrGradientFillMatrix->addButton(cell, tag);
        colorRow->addWidget(cell);
    }
    m_plainOrGradientFillMatrix->button(0)->setChecked(true);
    connect(m_plainOrGradientFillMatrix, &QButtonGroup::idClicked, this,
            [this] { fillControls(m_plainOrGradientFillMatrix); });
    layout->addLayout(colorRow);

    m_gradientControl = new GXGradientControl(gradientPage);
    connect(m_gradientControl, &GXGradientControl::action, this, [this] { fillControls(m_gradientControl); });
    layout->addWidget(m_gradientControl);

    auto* kindRow = new QHBoxLayout();
    m_gradientPopUp = new GXPopUpButton(gradientPage);
    m_gradientPopUp->setObjectName(QStringLiteral("gradientPopUp"));
    addTaggedItem(*m_gradientPopUp, StringAdditions::localizedString(QStringLiteral("Linear Gradient")),
                  GX3GradientUnit::Linear);
    addTaggedItem(*m_gradientPopUp, StringAdditions::localizedString(QStringLiteral("Radial Gradient")),
                  GX3GradientUnit::RadialReversed);
    addTaggedItem(*m_gradientPopUp, StringAdditions::localizedString(QStringLiteral("Oval Gradient")),
                  GX3GradientUnit::OvalReversed);
    // Gives the pop-up a kind from the start, so fillControls has a usable tag even before a
    // layer's gradient has been shown.
    selectItemWithTag(*m_gradientPopUp, GX3GradientUnit::Linear);
    // QComboBox sends activated for a user's pick and not for setCurrentIndex, so showing a
    // layer's kind does not write it back.
    connect(m_gradientPopUp, &QComboBox::activated, this, [this] { fillControls(m_gradientPopUp); });
    kindRow->addWidget(m_gradientPopUp);

    m_gradientPresetButton = new GXSharpButton(gradientPage);
    m_gradientPresetButton->setText(StringAdditions::localizedString(QStringLiteral("Preset")));
    // The title decides the width, within what the row can give.
    const int titleWidth = m_gradientPresetButton->fontMetrics().horizontalAdvance(m_gradientPresetButton->text());
    // The width is the title plus 40, held between 88 and 146: a title of 60 gives 100, one of 30
    // is raised from 70 to 88, and one of 120 is cut from 160 to 146.
    m_gradientPresetButton->adjustWidth(0, std::max(88, std::min(146, titleWidth + 24 + 16)));
    // In a narrow inspector the button gives way down to its title, so that
    // the kind pop-up beside it keeps room for its longest kind.
    m_gradientPresetButton->setMinimumWidth(titleWidth + 24);
    connect(m_gradientPresetButton, &QAbstractButton::clicked, this,
            [this] { showGradientBrowserPanel(m_gradientPresetButton); });
    kindRow->addWidget(m_gradientPresetButton);
    layout->addLayout(kindRow);

    m_gradientCompositeMode = new GXPopUpButton(gradientPage);
    const QStringList composites = GXWorkspace::gradientCompositingFilters();
    // The tag is the index in gradientCompositingFilters, and fillControls stores that index as
    // compositeMode. This table is separate from the one behind the layer's blend modes, so an
    // index of one must not be used in the other.
    for (qsizetype i = 0; i < composites.size(); ++i)
        addTaggedItem(*m_gradientCompositeMode, blendModeTitle(composites.at(i), i), int(i));
    connect(m_gradientCompositeMode, &QComboBox::activated, this, [this] { fillControls(m_gradientCompositeMode); });
    m_gradientCompositeMode->hide();
    layout->addWidget(m_gradientCompositeMode);

    // One place serves two controls, the angle dial and the centre pad. updateFillControlsWithType
    // shows the page that goes with the layer's gradient kind.
    m_gradientTabView = new QStackedWidget(gradientPage);
    QWidget* anglePage = page(m_gradientTabView, QStringLiteral("ANGLE"));
    m_gradientAngleSlider = new GXCircularSlider(anglePage);
    (new QVBoxLayout(anglePage))->addWidget(m_gradientAngleSlider);
    QWidget* positionPage = page(m_gradientTabView, QStringLiteral("POSITION"));
    m_gradientCenterSlider = new GXStereoSlider(positionPage);
    m_gradientCenterSlider->setStereoSliderStyle(0);
    m_gradientCenterSlider->setMaxRadius(100);
    (new QVBoxLayout(positionPage))->addWidget(m_gradientCenterSlider);
    selectPage(m_gradientTabView, QStringLiteral("ANGLE"));
    connect(m_gradientAngleSlider, &GXCircularSlider::action, this, [this] { fillControls(m_gradientAngleSlider); });
    connect(m_gradientCenterSlider, &GXStereoSlider::action, this, [this] { fillControls(m_gradientCenterSlider); });
    layout->addWidget(m_gradientTabView);
}

void GXStyleController::buildTexturePage(QWidget* texturePage)
{
    auto* layout = new QVBoxLayout(texturePage);
    // The browser fills its host when the page first shows.
    m_textureBrowserHost = new QWidget(texturePage);
    m_textureBrowserHost->setObjectName(QStringLiteral("textureBrowserHost"));
    layout->addWidget(m_textureBrowserHost);

    // The item tags are the texture unit's own placement values, so textureControls can store a
    // tag without a translation table.
    m_textureFitPositionPopUpButton = new GXPopUpButton(texturePage);
    addTaggedItem(*m_textureFitPositionPopUpButton, StringAdditions::localizedString(QStringLiteral("Fit")),
                  GX3TextureUnit::TypeCover);
    addTaggedItem(*m_textureFitPositionPopUpButton, StringAdditions::localizedString(QStringLiteral("Stretch")),
                  GX3TextureUnit::TypeStretch);
    addTaggedItem(*m_textureFitPositionPopUpButton, StringAdditions::localizedString(QStringLiteral("Tile")),
                  GX3TextureUnit::TypeTile);

    // The category chosen in the browser picks the controls below it: a
    // picture's placement, or a vector tile's key colour.
    m_textureControlsTabView = new QStackedWidget(texturePage);
    m_textureControlsTabView->setObjectName(QStringLiteral("textureControlsTabView"));
    QWidget* picturePage = page(m_textureControlsTabView, kTextureControlsPicture);
    (new QVBoxLayout(picturePage))->addWidget(m_textureFitPositionPopUpButton);
    QWidget* tilePage = page(m_textureControlsTabView, kTextureControlsVectorTile);
    auto* keyRow = new QHBoxLayout(tilePage);
    m_textureKeyColorWell = new GXColorWell(tilePage);
    m_textureKeyColorResetButton = new QToolButton(tilePage);
    m_textureKeyColorResetButton->setText(StringAdditions::localizedString(QStringLiteral("Reset")));
    keyRow->addWidget(m_textureKeyColorWell);
    keyRow->addWidget(m_textureKeyColorResetButton);
    selectPage(m_textureControlsTabView, kTextureControlsPicture);
    layout->addWidget(m_textureControlsTabView);

    m_textureSlider = new GXStereoSlider(texturePage);
    m_textureSlider->setStereoSliderStyle(0);
    m_textureSlider->setMaxRadius(1);
    m_textureAngleSlider = new GXCircularSlider(texturePage);
    m_scaleTextureSlider = new GXSlider(texturePage);
    // The slider stops at 0.05 and not at 0, so dragging it cannot shrink the picture to nothing.
    m_scaleTextureSlider->setMinValue(0.05);
    m_scaleTextureSlider->setMaxValue(2.0);
    m_scaleTextureTextField = new GXTextField(texturePage);
    m_scaleTextureTextField->setNumeric(true);
    auto* scaleTitle = new QLabel(StringAdditions::localizedString(QStringLiteral("Scale")), texturePage);
    m_scaleTextureTitleTextField = scaleTitle;
    m_textureScaleTextField = new GXTextField(texturePage);
    m_textureScaleTextField->setNumeric(true);
    m_textureAngleTextField = new GXTextField(texturePage);
    m_textureAngleTextField->setNumeric(true);
    // The offset pad; the scale's caption, slider and field; the angle's
    // caption, field and dial. The second scale field has no use of its own
    // here and stays hidden.
    layout->addWidget(m_textureSlider);
    auto* scaleRow = new QHBoxLayout;
    scaleRow->addWidget(scaleTitle);
    scaleRow->addWidget(m_scaleTextureSlider, 1);
    scaleRow->addWidget(m_scaleTextureTextField);
    m_scaleTextureTextField->setMaximumWidth(64);
    layout->addLayout(scaleRow);
    m_textureScaleTextField->hide();
    auto* angleRow = new QHBoxLayout;
    angleRow->addWidget(new QLabel(StringAdditions::localizedString(QStringLiteral("Angle")), texturePage));
    angleRow->addWidget(m_textureAngleTextField);
    m_textureAngleTextField->setMaximumWidth(64);
    angleRow->addWidget(m_textureAngleSlider);
    angleRow->addStretch(1);
    layout->addLayout(angleRow);

    // These controls share one action method, which tells them apart by the sender. The scale and
    // angle controls are not connected here because makeBindings binds their values to the layers.
    connect(m_textureFitPositionPopUpButton, &QComboBox::activated, this,
            [this] { textureControls(m_textureFitPositionPopUpButton); });
    connect(m_textureSlider, &GXStereoSlider::action, this, [this] { textureControls(m_textureSlider); });
    connect(m_textureKeyColorWell, &GXColorWell::action, this, [this] { textureControls(m_textureKeyColorWell); });
    connect(m_textureKeyColorResetButton, &QAbstractButton::clicked, this,
            [this] { textureControls(m_textureKeyColorResetButton); });
}

void GXStyleController::buildGradientBrowserPopover()
{
    // A window of its own that closes on a click outside; the pane owns it.
    auto* popover = new GXPopoverContentView(m_fillView);
    popover->setWindowFlags(Qt::Popup);
    popover->setObjectName(QStringLiteral("gradientBrowserPopover"));
    auto* layout = new QVBoxLayout(popover);
    m_gradientRepresentationButton = new QToolButton(popover);
    m_gradientRepresentationButton->setCheckable(true);
    connect(m_gradientRepresentationButton, &QAbstractButton::clicked, this,
            &GXStyleController::toggleBrowserViewRepresentationMode);
    layout->addWidget(m_gradientRepresentationButton, 0, Qt::AlignRight);
    m_gradientCollectionView = new GXCollectionView(popover);
    m_gradientCollectionView->setupLayout();
    m_gradientCollectionView->setItemSize(QSizeF(96, 115));
    m_gradientCollectionView->setMargin(QSizeF(8, 8));
    // The model belongs to the view. loadGradientItems replaces its rows and keeps the model
    // itself, so the view's connection to it lasts.
    m_gradientModel = new QStandardItemModel(m_gradientCollectionView);
    m_gradientCollectionView->setModel(m_gradientModel);
    m_gradientCollectionView->setDelegate(new GradientPresetPicker(this));
    layout->addWidget(m_gradientCollectionView);
    popover->resize(260, 400);
    m_gradientBrowserPopover = popover;
}

void GXStyleController::buildBlendModePopUp()
{
    // The pop-up itself is the MISC pane's (buildMiscPane), placed under
    // this title.
    auto* title = new QLabel(StringAdditions::localizedString(QStringLiteral("Blend Mode")), m_miscView);
    m_blendModeTitleTextField = title;
    // buildMiscPane reuses a layout made here and later moves the title down to its place above
    // the pop-up.
    auto* layout = qobject_cast<QVBoxLayout*>(m_miscView->layout());
    if (!layout)
        layout = new QVBoxLayout(m_miscView);
    layout->addWidget(title);
}

QList<QWidget*> GXStyleController::textureTransformControls() const
{
    // The controls that a placement switches on or off as one set, the scale's caption included.
    // updateTextureTransformControlsWithType treats the angle dial separately afterwards.
    return {m_textureSlider,          m_scaleTextureSlider,    m_scaleTextureTextField, m_scaleTextureTitleTextField,
            m_textureScaleTextField, m_textureAngleTextField, m_textureAngleSlider};
}

void GXStyleController::applyLanguageAdjustments(const QString& languageCode)
{
    // Longer words of some languages leave the key-colour well less room.
    int wellWidth = 51;
    if (languageCode == QLatin1String("de"))
        wellWidth = 28;
    else if (languageCode == QLatin1String("es"))
        wellWidth = 46;
    else if (languageCode == QLatin1String("fr"))
        wellWidth = 36;
    // 51 is the width for languages without an entry above, and so also the sign that nothing
    // needs to shrink. German, Spanish and French get a narrower well and an 11-point font on the
    // reset button, whose size is then worked out again.
    const bool smallFont = wellWidth != 51;
    if (smallFont) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPointSizeF(11);
        m_textureKeyColorResetButton->setFont(font);
        m_textureKeyColorResetButton->adjustSize();
    }
    const int height = m_textureKeyColorWell->sizeHint().height();
    m_textureKeyColorWell->setFixedSize(wellWidth, height);
    if (languageCode == QLatin1String("es") || languageCode == QLatin1String("fr")) {
        m_blendModeTitleTextField->setText(StringAdditions::localizedString(QStringLiteral("Blend Mode")));
        m_blendModeTitleTextField->adjustSize();
    }
    // The 104 is shared: each of the two cells becomes 104 / 2 = 52 wide.
    if (languageCode == QLatin1String("fr")) {
        // The French titles need the plain/gradient cells 104 points wide.
        for (QAbstractButton* cell : m_plainOrGradientFillMatrix->buttons())
            cell->setFixedWidth(104 / 2);
    }
}

// ---- Actions ----------------------------------------------------------------------------

void GXStyleController::setValueForSelection(const QVariant& value, const QString& keyPath)
{
    // Hands the value and the list of selected layers to the document. Without a document nothing
    // is written.
    if (GX3Document* doc = document())
        doc->setValueWithKeyPathForLayersArray(value, keyPath, selectedLayers());
}

void GXStyleController::fillMode(QObject* sender)
{
    GX3Document* doc = document();
    if (!doc)
        return;
    if (sender != m_fillTypeSwitcherMatrix)
        return;
    // Choosing a kind turns the fill on and shows the page, but fillType is not written here. That
    // happens when something on the page is used: in fillControls for a colour or gradient, in
    // textureControls or changeTextureWithPath for a picture, in sprayFillChange for a spray.
    // Until then the page can differ from the layer's fill.
    const int column = m_fillTypeSwitcherMatrix->selectedColumn();
    if (column < 0)
        return;
    beginChange();
    setValueForSelection(true, kIsFillPath);
    updateFillControlsWithType(qint32(ControlAdditions::tag(m_fillTypeSwitcherMatrix->cellAt(column))));
    doc->validateViewAndControlsWithUndo();
    doc->undoManager()->setActionName(StringAdditions::localizedString(QStringLiteral("CHANGE_FILL_TYPE")));
}

void GXStyleController::fillControls(QObject* sender)
{
    GX3Document* doc = document();
    // The set of controls this method knows; any other sender returns before a change begins. A
    // new fill control therefore needs an entry here as well as a branch below.
    const QList<QObject*> senders = {m_plainOrGradientFillMatrix, m_fillColorWell,       m_gradientControl,
                                     m_gradientPopUp,             m_gradientCompositeMode, m_gradientAngleSlider,
                                     m_gradientCenterSlider};
    if (!doc || !sender || !senders.contains(sender))
        return;
    beginChange();
    if (!qobject_cast<QLineEdit*>(sender))
        setValueForSelection(true, kIsFillPath);
    // Read before the branches because several of them write it as the gradient's kind. It is 0
    // when the pop-up has no selection.
    const int kindTag = selectedTag(*m_gradientPopUp);
    const char* name = nullptr;
    if (sender == m_plainOrGradientFillMatrix) {
        // Fill type and gradient kind change as a pair: Plain writes FillColor and kind 0,
        // Gradient writes FillGradient and the kind chosen in the pop-up.
        const bool gradient = m_plainOrGradientFillMatrix->checkedId() != 0;
        setValueForSelection(gradient ? GX3StyleUnit2D::FillGradient : GX3StyleUnit2D::FillColor, kFillTypePath);
        setValueForSelection(gradient ? kindTag : 0, kGradientTypePath);
        name = "CHANGE_FILL_TYPE";
    } else if (sender == m_fillColorWell) {
        // Picking a colour makes the fill plain even if it was a gradient, which takes three
        // writes: the fill type, the gradient flag and the kind. The colour itself gets to the
        // layers through the well's value binding.
        setValueForSelection(GX3StyleUnit2D::FillColor, kFillTypePath);
        setValueForSelection(false, kIsGradientPath);
        setValueForSelection(0, kGradientTypePath);
        name = "CHANGE_FILL_COLOR";
    } else if (sender == m_gradientControl) {
        // The stops reach the layers through the control's binding; this branch makes the fill a
        // gradient, so that they show.
        setValueForSelection(GX3StyleUnit2D::FillGradient, kFillTypePath);
        setValueForSelection(kindTag, kGradientTypePath);
        name = "Gradient";
    } else if (sender == m_gradientPopUp || sender == m_gradientCompositeMode) {
        setValueForSelection(true, kIsGradientPath);
        setValueForSelection(GX3StyleUnit2D::FillGradient, kFillTypePath);
        setValueForSelection(kindTag, kGradientTypePath);
        if (sender == m_gradientPopUp) {
            name = "CHANGE_FILL_TYPE";
        } else {
            // compositeMode is written to the gradient units themselves by a plain key and not by
            // a key path from the layer, so the unit of each selected layer is collected first.
            QList<QObject*> units;
            for (GX3Layer* layer : selectedLayers())
                units << layer->styleUnit2D()->gradientUnit();
            doc->setOneValueWithKeyForTargets(selectedTag(*m_gradientCompositeMode), QStringLiteral("compositeMode"),
                                              units);
            name = "Gradient";
        }
    } else if (sender == m_gradientAngleSlider || sender == m_gradientCenterSlider) {
        // The pads move a gradient: after a plain colour the current kind is
        // 0, which would leave a gradient fill without a gradient, so the
        // kind chosen in the pop-up (linear when none) is written instead.
        GX3Layer* first = currentLayer();
        // The current layer decides for the whole selection: if its gradient is radial, the other
        // selected layers are given the radial kind too.
        qint32 kind = first ? first->styleUnit2D()->gradientUnit()->type() : 0;
        if (kind == GX3GradientUnit::Solid)
            kind = kindTag > 0 ? kindTag : GX3GradientUnit::Linear;
        setValueForSelection(GX3StyleUnit2D::FillGradient, kFillTypePath);
        setValueForSelection(true, kIsGradientPath);
        setValueForSelection(kind, kGradientTypePath);
        name = "Gradient";
    }
    endChange(name);
}

// ---- Texture and spray fill ------------------------------------------------------------------

void GXStyleController::textureControls(QObject* sender)
{
    GX3Document* doc = document();
    if (!doc || !sender)
        return;
    // Whichever control is used, the fill is made a texture before the branch writes its value;
    // otherwise the value would be set on a texture that the layer does not show.
    setValueForSelection(true, kIsFillPath);
    setValueForSelection(GX3StyleUnit2D::FillTexture, kFillTypePath);
    if (sender == m_textureFitPositionPopUpButton) {
        const int tag = selectedTag(*m_textureFitPositionPopUpButton);
        // A tag from 1 to 4 is stored as it stands. Anything else, such as the 0 read from a
        // pop-up without a selection, becomes tiling.
        const int placement = tag >= 1 && tag <= 4 ? tag : GX3TextureUnit::TypeTile;
        setValueForSelection(placement, QStringLiteral("styleUnit2D.textureUnit.type"));
    } else if (sender == m_textureSlider) {
        setValueForSelection(m_textureSlider->offset(), QStringLiteral("styleUnit2D.textureUnit.phase"));
    } else if (sender == m_textureKeyColorWell) {
        beginChange();
        setValueForSelection(m_textureKeyColorWell->color(), QStringLiteral("styleUnit2D.textureUnit.keyColor"));
        doc->validateViewAndControlsWithUndo();
    } else if (sender == m_textureKeyColorResetButton) {
        // Each layer goes back to the dominant colour of its own picture.
        beginChange();
        // The colour differs from layer to layer, so it is written to one layer at a time and not
        // through setValueForSelection. A layer without a 2D style is passed over.
        for (GX3Layer* layer : selectedLayers()) {
            if (!layer->styleUnit2D())
                continue;
            const QColor dominant =
                ImageAppropriateColor::appropriateColor(layer->styleUnit2D()->textureUnit()->texture());
            doc->setValueWithKeyPathForLayer(dominant, QStringLiteral("styleUnit2D.textureUnit.keyColor"), layer);
        }
        doc->validateViewAndControlsWithUndo();
    }
    updateControls();
}

// Turns a picture's path into the text a layer stores: a path relative to textureRoot if the file
// lies inside it, otherwise the name that GXWorkspace::sandboxFile returns. With the root
// /a/Textures, the file /a/Textures/Wood/oak.png becomes Wood/oak.png. An empty name from
// sandboxFile is the one case that gives an error.
Result<QString> GXStyleController::textureReferenceForPath(const QString& path, const QString& textureRoot)
{
    if (!textureRoot.isEmpty() && ApplicationFolders::isInside(textureRoot, path)) {
        // Both sides are resolved first, so a symbolic link in one of them does not lead to a
        // relative path that climbs out of the folder. canonicalFilePath is empty for a file that
        // does not exist; such a path goes on to sandboxFile.
        const QString root = QFileInfo(textureRoot).canonicalFilePath();
        const QString file = QFileInfo(path).canonicalFilePath();
        if (!root.isEmpty() && !file.isEmpty())
            return QDir(root).relativeFilePath(file);
    }
    const QString name = GXWorkspace::sandboxFile(path);
    if (name.isEmpty())
        return Result<QString>::failure(QStringLiteral("cannot copy the texture \"%1\"").arg(path));
    return name;
}

bool GXStyleController::changeTextureWithPath(const QString& path)
{
    GX3Document* doc = document();
    if (path.isEmpty() || !doc)
        return false;
    // Worked out before the first write. In the other order the layers would be switched to a
    // texture fill before it is known whether there is a picture for it.
    const Result<QString> reference = textureReferenceForPath(path, texturePath());
    if (!reference) {
        // Nothing is stored: the layers keep their fill and texture.
        qCWarning(lcStyleInspector) << reference.error();
        return false;
    }
    setValueForSelection(true, kIsFillPath);
    setValueForSelection(GX3StyleUnit2D::FillTexture, kFillTypePath);
    setValueForSelection(reference.value(), QStringLiteral("styleUnit2D.textureUnit.dataRef"));
    // The fill has just been made a texture, hence the true. The placement shown is the current
    // layer's; other selected layers are not consulted.
    if (GX3Layer* first = currentLayer(); first && first->styleUnit2D())
        updateTextureTransformControlsWithType(first->styleUnit2D()->textureUnit()->type(), true);
    doc->undoManager()->setActionName(StringAdditions::localizedString(QStringLiteral("CHANGE_TEXTURE_IMAGE")));
    return true;
}

// Sets a picture for an input of the layers' post effect and not for their fill. inputPath is the
// part of the key path below postEffect, and the write goes through the window's selection, as a
// binding's does. A path outside the textures folder is used as it was given.
void GXStyleController::changeTextureWithTextureMaterialItem(const QString& path, const QString& inputPath,
                                                             QWidget* imageView)
{
    QObject* window = windowControllerObject();
    if (path.isEmpty() || inputPath.isEmpty() || !window)
        return;
    const QString folder = GXWorkspace::texturesFolder();
    QString reference = path;
    if (!folder.isEmpty() && ApplicationFolders::isInside(folder, path)) {
        const QString root = QFileInfo(folder).canonicalFilePath();
        const QString file = QFileInfo(path).canonicalFilePath();
        if (!root.isEmpty() && !file.isEmpty())
            reference = QDir(root).relativeFilePath(file);
    }
    const Status status = KeyValue::setValueForKeyPath(
        window, QStringLiteral("selectedLayersController.selection.dataProvider2D.postEffect.") + inputPath,
        reference);
    if (!status)
        qCWarning(lcStyleInspector) << "effect texture not set" << inputPath << status.error();
    if (auto* well = qobject_cast<GXSharpImageView*>(imageView)) {
        // The thumbnail loader needs a full path, so a reference that was made relative is joined
        // to the textures folder again.
        const QString file = QDir::isAbsolutePath(reference) ? reference
                                                             : PathNames::appendingPathComponent(folder, reference);
        // A picture no thumbnail can be made from leaves the well empty.
        const QImage thumbnail = GXTextureBrowserView::loadThumbnail(file, well->size().expandedTo(QSize(1, 1)));
        well->setImage(thumbnail.isNull() ? Image() : Image::imageWithQImage(thumbnail));
    }
}

// The spray browser calls this through the host set up in fillPageWillShow. The list replaces the
// stored references as a whole and is not merged with them.
void GXStyleController::sprayFillChange(const QStringList& dataRefs)
{
    GX3Document* doc = document();
    if (!doc)
        return;
    setValueForSelection(true, kIsFillPath);
    setValueForSelection(GX3StyleUnit2D::FillPictureSpray, kFillTypePath);
    setValueForSelection(dataRefs, QStringLiteral("styleUnit2D.pictureSprayUnit.dataRefArray"));
    doc->undoManager()->setActionName(StringAdditions::localizedString(QStringLiteral("CHANGE_SPRAY_FILL")));
}

void GXStyleController::setParticlesForSelectedLayerWithDict(const QVariantMap& properties)
{
    if (!document())
        return;
    setValueForSelection(true, kIsFillPath);
    setValueForSelection(GX3StyleUnit2D::FillPictureSpray, kFillTypePath);
    QVariantMap copy = properties;
    // Both shadow entries are put in even if the preset has none, with the value 0. Without that a
    // preset with no shadow would leave the values of the earlier spray in place.
    for (const QString& key : {QStringLiteral("shadowOffset"), QStringLiteral("shadowBlur")})
        copy.insert(key, float(properties.value(key, 0.0).toFloat()));
    // The spray unit keeps its parameters as properties of its own: each
    // entry it knows is written by name, the others are not stored.
    const QMetaObject* unitClass = &GX3PictureSprayUnit::staticMetaObject;
    for (auto it = copy.cbegin(); it != copy.cend(); ++it)
        if (unitClass->indexOfProperty(it.key().toUtf8().constData()) >= 0)
            setValueForSelection(it.value(), QStringLiteral("styleUnit2D.pictureSprayUnit.") + it.key());
    // Comes after the loop above, so the scale factor is brought up to date when the new
    // parameters are in place.
    for (GX3Layer* layer : selectedLayers())
        if (layer->styleUnit2D())
            layer->styleUnit2D()->updateScaleFactor();
}

// ---- Refresh ------------------------------------------------------------------------------

void GXStyleController::updateFillSection(GX3Layer* layer)
{
    // For no layer, a 3D layer or one without a 2D style, the section keeps what it last showed.
    if (!layer || layer->is3D() || !layer->styleUnit2D())
        return;
    const qint32 type = layer->styleUnit2D()->fillType();
    const int column = switcherColumnForFillType(type);
    if (column < 0) {
        // For a type without a column the switcher keeps its present cell, and the call at the end
        // of this method passes over such a type as well.
        qCWarning(lcStyleInspector) << "bad fillType" << type;
    } else if (GXFlatButton* cell = m_fillTypeSwitcherMatrix->cellAt(column)) {
        // Shown, not clicked: the switcher's action is the user's.
        const QSignalBlocker blocker(m_fillTypeSwitcherMatrix->group());
        cell->setChecked(true);
        m_fillTypeSwitcherMatrix->update();
    }
    // The plain/gradient cells show which of the two the fill is (as their
    // binding to the fill would): Gradient for a gradient fill, Plain for a
    // plain colour; other fills leave them as they are.
    if (type == GX3StyleUnit2D::FillGradient || type == GX3StyleUnit2D::FillColor) {
        if (QAbstractButton* cell = m_plainOrGradientFillMatrix->button(type == GX3StyleUnit2D::FillGradient ? 1 : 0)) {
            const QSignalBlocker blocker(m_plainOrGradientFillMatrix);
            cell->setChecked(true);
        }
    }
    updateFillControlsWithType(type);
}

// Shows the page for fillType and fills its controls from the current layer. The argument can
// differ from the layer's own type: fillMode passes the kind just chosen while the layer still has
// the old one. Without a layer the page changes, but the texture and gradient controls keep their
// state.
void GXStyleController::updateFillControlsWithType(qint32 fillType)
{
    GX3Layer* layer = currentLayer();
    GX3StyleUnit2D* style = layer ? layer->styleUnit2D() : nullptr;
    switch (fillType) {
    case GX3StyleUnit2D::FillColor:
        // The kind pop-up is not touched, so the last kind is still there when the user goes from
        // plain back to gradient.
        selectPage(m_fillTabView, kPageGradient);
        break;
    case GX3StyleUnit2D::FillTexture: {
        // Has to come first: showing the page for the first time creates the browser that is used
        // a few steps below.
        selectPage(m_fillTabView, kPageTexture);
        if (!style)
            break;
        GX3TextureUnit* texture = style->textureUnit();
        // The browser follows the layer: its picture selected in its
        // category, or nothing selected when the fill is no texture.
        if (m_textureBrowserView)
            m_textureBrowserView->updateControlsWithImage(
                style->fillType() == GX3StyleUnit2D::FillTexture ? texture->texture() : Image());
        const QColor key = texture->keyColor();
        // An invalid colour means that the texture has no key colour to edit. The well is then
        // disabled and keeps the colour it last showed.
        m_textureKeyColorWell->setEnabled(key.isValid());
        if (key.isValid())
            m_textureKeyColorWell->setColor(key);
        updateTextureTransformControlsWithType(texture->type(), style->isTextureFill());
        // Moving the pad from code must not reach textureControls, which would write the offset
        // back and turn the fill into a texture.
        const QSignalBlocker blocker(m_textureSlider);
        m_textureSlider->setOffset(texture->phase());
        break;
    }
    case GX3StyleUnit2D::FillShading:
        selectPage(m_fillTabView, kPageShading);
        m_shaderController->updateControls(false);
        break;
    case GX3StyleUnit2D::FillGradient: {
        selectPage(m_fillTabView, kPageGradient);
        if (!style)
            break;
        const qint32 kind = style->gradientUnit()->type();
        // A solid unit has no kind to show, so the pop-up and the page below it stay as they were.
        if (kind != GX3GradientUnit::Solid) {
            selectItemWithTag(*m_gradientPopUp, gradientPopUpTagForKind(kind));
            selectPage(m_gradientTabView,
                       kind == GX3GradientUnit::Linear ? QStringLiteral("ANGLE") : QStringLiteral("POSITION"));
        }
        const GX3DataSource* source = layer->dataSource();
        // The compositing list is shown for a layer whose content is an image and hidden
        // otherwise, also when the layer has no data source.
        m_gradientCompositeMode->setVisible(source && source->isImageSource());
        break;
    }
    case GX3StyleUnit2D::FillPictureSpray:
        selectPage(m_fillTabView, kPageParticles);
        // selectPage may have created the browser a moment ago, since currentChanged is delivered
        // directly. The test covers the case where no factory was registered.
        if (m_particlesBrowserController)
            m_particlesBrowserController->updateControls();
        break;
    default:
        break;
    }
}

void GXStyleController::updateTextureTransformControlsWithType(qint32 placement, bool textureFill)
{
    selectItemWithTag(*m_textureFitPositionPopUpButton, placement);
    const bool allows = placement == GX3TextureUnit::TypeCover || placement == GX3TextureUnit::TypeTile;
    // Placements 2 and 3 take no scale, angle or offset.
    const bool forbids = placement == 2 || placement == GX3TextureUnit::TypeStretch;
    // Two separate tests and not one and its opposite: a texture fill whose placement is in
    // neither group leaves the controls as they are.
    if (textureFill && allows) {
        for (QWidget* control : textureTransformControls())
            control->setEnabled(true);
        // Has to follow the loop, which has just enabled the dial with the rest. The dial is for
        // tiles, so it is disabled again for a covering picture.
        m_textureAngleSlider->setEnabled(placement == GX3TextureUnit::TypeTile);
    } else if (!textureFill || forbids) {
        for (QWidget* control : textureTransformControls())
            control->setEnabled(false);
    }
}

void GXStyleController::fillPageWillShow(int index)
{
    QWidget* shown = m_fillTabView->widget(index);
    if (!shown)
        return;
    // The browsers are heavy: each is made when its page first shows. Their
    // content arrives with the texture and spray browsers.
    if (shown->objectName() == kPageTexture && !m_texturePageLoaded) {
        // Set before the work starts, so the block runs once however often the page is shown, even
        // if loading should lead back here.
        m_texturePageLoaded = true;
        m_textureBrowserHost->setProperty("loaded", true);
        if (!m_textureBrowserView) {
            auto* hostLayout = m_textureBrowserHost->layout() ? m_textureBrowserHost->layout()
                                                              : new QVBoxLayout(m_textureBrowserHost);
            m_textureBrowserView = new GXTextureBrowserView(this, m_textureBrowserHost);
            hostLayout->addWidget(m_textureBrowserView);
            connect(m_textureBrowserView, &GXTextureBrowserView::textureControlsPageRequested, this,
                    &GXStyleController::selectTextureControlsTabWithIdentifier);
        }
        m_textureBrowserView->loadData();
        // The default content is a fallback for when loadData leaves the browser without any.
        if (!m_textureBrowserView->isLoaded())
            m_textureBrowserView->loadDefaultIKBrowserData();
    } else if (shown->objectName() == kPageParticles && !m_particlesPageLoaded) {
        m_particlesPageLoaded = true;
        m_particlesBrowserHost->setProperty("loaded", true);
        // The spray browser comes from a registered factory, and without one the page stays empty.
        // It reaches the inspector through the functions in host, which capture this, so they must
        // not be called once the inspector is gone.
        const GXSprayPresetsBrowser::Factory& make = GXSprayPresetsBrowser::factory();
        if (!m_particlesBrowserController && make) {
            GXSprayPresetsBrowser::Host host;
            host.sprayFillChange = [this](const QStringList& dataRefs) { sprayFillChange(dataRefs); };
            host.setParticlesForSelectedLayerWithDict = [this](const QVariantMap& properties) {
                setParticlesForSelectedLayerWithDict(properties);
            };
            host.saveCustomParticlesForSelectedLayer = [this] {
                auto* window = qobject_cast<GXWindowController*>(windowControllerObject());
                // The answer is false when there is no window controller, when no saver is
                // installed, or when the saver itself returns false.
                return window && window->customParticlesSaver() && window->customParticlesSaver()();
            };
            m_particlesBrowserController = make(windowControllerObject(), std::move(host));
        }
        // The page takes the browser's view over.
        if (m_particlesBrowserController) {
            if (QWidget* view = m_particlesBrowserController->browserView()) {
                auto* hostLayout = m_particlesBrowserHost->layout() ? m_particlesBrowserHost->layout()
                                                                    : new QVBoxLayout(m_particlesBrowserHost);
                view->setParent(m_particlesBrowserHost);
                hostLayout->addWidget(view);
            }
        }
    }
}

void GXStyleController::selectTextureControlsTabWithIdentifier(const QString& identifier)
{
    selectPage(m_textureControlsTabView, identifier);
}

// ---- Gradient presets ----------------------------------------------------------------------

void GXStyleController::loadGradientItems()
{
    // Rebuilds the preset list and then the model from it in the same order. selectGradientItem
    // uses a row number as an index into the list, so the two have to stay in step.
    m_gradientItems.clear();
    const QString folder = GXWorkspace::pathForContentElement(QStringLiteral("ClipArt/Gradients"));
    QStringList names;
    if (!folder.isEmpty())
        names = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    // Without the case-insensitive comparison Zebra would come before apple.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    for (const QString& name : std::as_const(names)) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QString path = PathNames::appendingPathComponent(folder, name);
        const QString extension = PathNames::pathExtension(name);
        GradientPresetItem item;
        // path says where the preview is and representedObject which preset to apply. Sky.gyxstyle
        // is a folder, and its preview is Sky.gyxstyle/Preview/preview.png; a plist carries its
        // preview inside, so both fields name the same file. Entries with another extension are
        // left out.
        if (extension.compare(QLatin1String("gyxstyle"), Qt::CaseInsensitive) == 0)
            item.path = PathNames::appendingPathComponent(path, QStringLiteral("Preview/preview.png"));
        else if (extension.compare(QLatin1String("plist"), Qt::CaseInsensitive) == 0)
            item.path = path;
        else
            continue;
        item.representedObject = path;
        item.title = StringAdditions::humanReadableTitle(PathNames::deletingPathExtension(name));
        m_gradientItems << item;
    }

    m_gradientModel->clear();
    for (const GradientPresetItem& item : std::as_const(m_gradientItems)) {
        auto* row = new QStandardItem(QIcon(QPixmap::fromImage(gradientPresetImage(item))), QString());
        // Image only: the title shows as the tool tip.
        row->setToolTip(item.title);
        row->setEditable(false);
        m_gradientModel->appendRow(row);
    }
}

QImage GXStyleController::gradientPresetImage(const GradientPresetItem& item) const
{
    // A preview that is missing or cannot be read gives a null image. The preset is still listed
    // and can still be picked.
    if (PathNames::pathExtension(item.path).compare(QLatin1String("plist"), Qt::CaseInsensitive) != 0)
        return QImage(item.path);
    // A style sample carries its own picture; without one it shows empty.
    PropertyListLimits limits;
    // The picture is one value inside the property list, so the list has to be read to get at it,
    // within this limit on its size.
    limits.maxBytes = kMaxGradientPresetBytes;
    const Result<QVariant> sample = PropertyList::readFile(item.path, limits);
    if (!sample)
        return QImage();
    QImage image = QImage::fromData(sample->toMap().value(QStringLiteral("layer preview image")).toByteArray());
    // The second argument asks for a vertical flip. It applies to the picture stored in a plist
    // and not to the preview file of a gyxstyle folder, which was returned above.
    return image.mirrored(false, true);
}

void GXStyleController::showGradientBrowserPanel(QWidget* sender)
{
    // The folder is read at the first opening, and at a later one only if the list is still empty.
    if (m_gradientItems.isEmpty())
        loadGradientItems();
    QWidget* popover = m_gradientBrowserPopover;
    if (!popover)
        return;
    if (popover->isVisible()) {
        popover->close();
    } else {
        if (auto* content = qobject_cast<GXPopoverContentView*>(popover))
            content->setOpaqueView(true);
        const auto* window = qobject_cast<QWidget*>(windowControllerObject());
        // Worked out at each opening, so the pop-over follows a window that was resized in the
        // meantime. It is sized before it is placed, so that the position is chosen for the final
        // height.
        const int height = window ? int(window->frameGeometry().height() * kGradientPresetHeightFraction) : 0;
        popover->resize(popover->width(), height);
        // Beside the sender, on the screen and clear of the toolbar.
        if (sender)
            WindowAdditions::placePopover(*popover, *sender, WindowAdditions::PopoverEdge::Beside);
        popover->show();
    }
    m_gradientRepresentationButton->setChecked(m_gradientCollectionView->representationMode() != 1);
}

void GXStyleController::toggleBrowserViewRepresentationMode()
{
    // Mode 1 changes to 2 and any other mode to 1. The button is checked for every mode but 1,
    // here as in showGradientBrowserPanel.
    m_gradientCollectionView->setRepresentationMode(m_gradientCollectionView->representationMode() == 1 ? 2 : 1);
    m_gradientCollectionView->doItemsLayout();
    m_gradientRepresentationButton->setChecked(m_gradientCollectionView->representationMode() != 1);
}

void GXStyleController::selectGradientItem(qsizetype index)
{
    if (index < 0 || index >= m_gradientItems.size())
        return;
    // A copy, so it stays valid even if the list should be rebuilt while the preset is being
    // applied.
    const GradientPresetItem item = m_gradientItems.at(index);
    if (!item.path.isEmpty())
        applyGradientPreset(item.representedObject);
    if (m_gradientCollectionView)
        m_gradientCollectionView->scrollTo(m_gradientModel->index(int(index), 0));
}

// Finds the gradient's dictionary in either kind of preset. A gyxstyle folder keeps it in
// doc.thread; a plist is read directly. If the dictionary has a layers entry, the gradient unit of
// the first layer's style is taken, otherwise the dictionary is taken to be the gradient itself.
Result<QVariantMap> GXStyleController::gradientArchiveOfPreset(const QString& presetPath)
{
    QString file = presetPath;
    if (PathNames::pathExtension(presetPath).compare(QLatin1String("gyxstyle"), Qt::CaseInsensitive) == 0)
        file = PathNames::appendingPathComponent(presetPath, QStringLiteral("doc.thread"));
    PropertyListLimits limits;
    limits.maxBytes = kMaxGradientPresetBytes;
    const Result<QVariant> read = PropertyList::readFile(file, limits);
    if (!read)
        return Result<QVariantMap>::failure(read.error());
    if (read->typeId() != QMetaType::QVariantMap)
        return Result<QVariantMap>::failure(QStringLiteral("%1 holds no dictionary").arg(file));
    QVariantMap archive = read->toMap();
    if (archive.contains(QStringLiteral("layers"))) {
        // A step that is absent or of another type needs no test of its own: value and the
        // conversions then give empty results, and the empty check below turns that into an error.
        const QVariantMap layer = archive.value(QStringLiteral("layers")).toList().value(0).toMap();
        archive = layer.value(QStringLiteral("style unit")).toMap().value(GX3StyleUnit2D::key_gradientUnit).toMap();
    }
    if (archive.isEmpty())
        return Result<QVariantMap>::failure(QStringLiteral("%1 holds no gradient").arg(file));
    return archive;
}

// Returns false before anything is changed if there is no document or the preset cannot be read.
// True means that the preset was readable, also when the selection holds no 2D layer to put it on.
bool GXStyleController::applyGradientPreset(const QString& presetPath)
{
    GX3Document* doc = document();
    if (!doc)
        return false;
    // A preset that cannot be read would put a default gradient on the
    // layers in place of the one the user picked: nothing changes instead.
    const Result<QVariantMap> archive = gradientArchiveOfPreset(presetPath);
    if (!archive) {
        qCWarning(lcStyleInspector).noquote() << "Gradient preset not applied:" << archive.error();
        return false;
    }
    // A trial read that no layer sees. Were the first read done inside the loop, a dictionary that
    // is not a gradient would be noticed when the work on the layers had already begun.
    GX3GradientUnit preset;
    if (!preset.deserialize(*archive, kGradientPresetBuildVersion)) {
        qCWarning(lcStyleInspector).noquote() << "Gradient preset not applied: unreadable gradient in" << presetPath;
        return false;
    }
    for (GX3Layer* layer : selectedLayers()) {
        if (layer->is3D())
            continue;
        // The preset brings its stops and kind; the layer keeps its direction.
        GX3GradientUnit unit;
        // Each layer gets a unit of its own because the angle differs: the one from the preset is
        // replaced by that of the layer's present gradient. The result is not tested here, as the
        // trial above has read the same archive with the same version.
        unit.deserialize(*archive, kGradientPresetBuildVersion);
        unit.setAngle(layer->styleUnit2D()->gradientUnit()->angle());
        unit.setColor(QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1.0f));
        doc->setValueWithKeyPathForLayer(GX3StyleUnit2D::FillGradient, kFillTypePath, layer);
        doc->setUnitForLayers(&unit, {layer});
        updateControls();
    }
    return true;
}
