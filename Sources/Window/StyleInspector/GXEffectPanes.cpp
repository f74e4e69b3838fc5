// The effect panes of the window's pop-over: the drop shadow, glow, inner
// shadow and stroke list of a 2D layer, and the environment and normal maps
// of a 3D material. Each pane is made fresh for every showing; its controls
// are bound to the selected layers of the window controller it is made for,
// and the bindings go with the pane.
#include "Sources/Window/StyleInspector/GXEffectsPopoverController.h"

#include "Platform/Foundation/Binding.h"
#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXCircularSlider.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXGroupControlView.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXPopoverContentView.h"
#include "Sources/Controls/GXSharpButton.h"
#include "Sources/Controls/GXSharpImageView.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXStereoSlider.h"
#include "Sources/Controls/GXStrokeTableCellView.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QToolButton>
#include <QVBoxLayout>

// The name lies under "glyphex.window.popover", the category of the pop-over itself, so one filter
// rule "glyphex.window.popover*" switches both.
Q_LOGGING_CATEGORY(lcEffectPanes, "glyphex.window.popover.panes")

namespace {

// Ends in a dot because the unit paths are appended as they are: "styleUnit2D.shadowUnit.blur"
// becomes "selectedLayersController.selection.styleUnit2D.shadowUnit.blur", which is looked up
// from the window controller.
const QString kEffectPaneSelection = QStringLiteral("selectedLayersController.selection.");

// Binds a control of a pane; the binding belongs to the control.
Binding* bindEffectPaneControl(QObject* control, const QByteArray& property, QObject* windowController,
                               const QString& path)
{
    // Without a control or a window controller there is nothing to bind, and the caller gets null.
    // The panes ignore the result, since they never need the binding again.
    if (!control || !windowController)
        return nullptr;
    return new Binding(control, property, windowController, kEffectPaneSelection + path, Binding::Options());
}

// Fills a pop-up from the list that effectBlendModeTitles() makes, where an empty title stands for
// a separator. Titles must arrive localized, as they are added unchanged.
GXPopUpButton* effectPaneBlendModePopUp(QWidget* parent, const QStringList& titles)
{
    auto* popUp = new GXPopUpButton(parent);
    popUp->clear();
    for (const QString& title : titles) {
        // Inserting at count() puts the separator behind the last item so far, so the order of the
        // list is kept.
        if (title.isEmpty())
            popUp->insertSeparator(popUp->count());
        else
            popUp->addItem(title);
    }
    return popUp;
}

// A caption and a control on one row.
void addEffectPaneRow(QFormLayout* form, const char* caption, QWidget* control)
{
    // The label takes the control's parent, so the control must be non-null and already have been
    // given its parent. The caption is the key that gets localized, not the text shown.
    form->addRow(new QLabel(StringAdditions::localizedString(QLatin1String(caption)), control->parentWidget()), control);
}

// Shared by the shadow and inner shadow panes, so that their position pads keep the same style,
// range and size.
GXStereoSlider* effectPanePositionPad(QWidget* parent)
{
    auto* pad = new GXStereoSlider(parent);
    pad->setStereoSliderStyle(0);
    pad->setMaxRadius(5);
    pad->setFixedSize(40, 40);
    return pad;
}

// Makes the image well for a map file. The well's dataRef is bound to the file name at path, and a
// click calls the given method of the window controller with the well as its argument, so that the
// method knows which well asked.
GXSharpImageView* effectPaneMapWell(QWidget* parent, QObject* windowController, const QString& path,
                                    void (GXWindowController::*action)(QObject*))
{
    auto* well = new GXSharpImageView(parent);
    well->setFixedSize(72, 72);
    well->setContainerFolder(GXWorkspace::texturesFolder());
    bindEffectPaneControl(well, "dataRef", windowController, path);
    // The binding works with any QObject, but the action needs a real GXWindowController; with
    // another object the well is bound and its click does nothing. The window is the context of
    // the connection, so the call ends with whichever goes first, window or well.
    if (auto* window = qobject_cast<GXWindowController*>(windowController))
        QObject::connect(well, &GXSharpImageView::action, window, [window, well, action] { (window->*action)(well); });
    return well;
}

} // namespace

// This list is the gate of paneWithIdentifier(): an identifier missing here is refused even if a
// branch there builds its pane. In turn, an identifier listed here without a branch gives an empty
// pane, so a new pane needs both.
QStringList GXInspectorViewController::paneIdentifiers()
{
    return {GXEffectsInspectorController::shadowIdentifier,      GXEffectsInspectorController::glowIdentifier,
            GXEffectsInspectorController::innerShadowIdentifier, GXEffectsInspectorController::strokeIdentifier,
            GXEffectsInspectorController::environmentIdentifier, GXEffectsInspectorController::bumpMapIdentifier};
}

// Turns filter names into menu titles, one title for each name and in the same order, so a
// position in the result is the position of the filter. With the default title "Normal", the names
// "Default", "Separator" and one other filter give the localized "Normal", an empty string and
// that filter's display name.
QStringList GXInspectorViewController::effectBlendModeTitles(const QStringList& filterNames,
                                                             const QString& defaultTitle)
{
    QStringList titles;
    for (const QString& name : filterNames) {
        if (name == QLatin1String("Default"))
            titles << StringAdditions::localizedString(defaultTitle);
        else if (name == QLatin1String("Separator"))
            titles << QString();
        else
            // Any index but 0: the display name of the style inspector's table.
            titles << GXStyleController::blendModeTitle(name, 1);
    }
    return titles;
}

// Width for the Tint check box in languages that need a set one. The result -1 means that the
// layout's own width stays, and the caller tests for a value above 0.
int GXInspectorViewController::glowTintCheckBoxWidthForLanguage(const QString& languageCode)
{
    if (languageCode == QLatin1String("de"))
        return 64;
    if (languageCode == QLatin1String("fr"))
        return 72;
    if (languageCode == QLatin1String("ja"))
        return 42;
    return -1;
}

// Builds the pane in three steps: an empty content view with a form, the controls of the one
// branch that matches the identifier, and a final size. The caller owns the result and must delete
// it or hand it to togglePopoverWithViewController(). An unknown identifier or a null window
// controller logs a warning and gives null.
GXInspectorViewController* GXInspectorViewController::paneWithIdentifier(const QString& identifier,
                                                                          QObject* windowController)
{
    if (!paneIdentifiers().contains(identifier) || !windowController) {
        qCWarning(lcEffectPanes).noquote() << QStringLiteral("Failed to instantiate %1 popover").arg(identifier);
        return nullptr;
    }
    // The content view is made without a parent. The pane holds it and deletes it in its
    // destructor, and the controls go with it as its children, along with their bindings.
    auto* content = new GXPopoverContentView();
    content->setObjectName(identifier);
    auto* pane = new GXInspectorViewController(content);
    pane->m_identifier = identifier;
    // Has to come before the branches: setUpStrokeTable() reads the window controller to decide
    // whether, and for which sender, it observes selection changes.
    pane->setWindowController(windowController);
    auto* form = new QFormLayout(content);
    form->setContentsMargins(12, 12, 12, 12);

    if (identifier == GXEffectsInspectorController::shadowIdentifier) {
        pane->shadowColorWell = new GXColorWell(content);
        bindEffectPaneControl(pane->shadowColorWell, "value", windowController, "styleUnit2D.shadowUnit.color");
        addEffectPaneRow(form, "Color", pane->shadowColorWell);
        pane->shadowBlurGroupControlView = GXGroupControlView::groupControlsView(QSizeF(200, 27), 0, 50, true, content);
        pane->shadowBlurGroupControlView->setCaption(StringAdditions::localizedString(QStringLiteral("Blur")));
        // The group control makes its own binding through bind(), so the full path is joined here
        // instead of in bindEffectPaneControl().
        pane->shadowBlurGroupControlView->bind("value", windowController,
                                               kEffectPaneSelection + QStringLiteral("styleUnit2D.shadowUnit.blur"),
                                               Binding::Options());
        addEffectPaneRow(form, "Blur", pane->shadowBlurGroupControlView);
        // The Spanish captions are longer: the group is laid out again.
        if (GXEnvironment::languageCode() == QLatin1String("es"))
            pane->shadowBlurGroupControlView->layoutView();
        pane->shadowSlider = effectPanePositionPad(content);
        bindEffectPaneControl(pane->shadowSlider, "value", windowController, "styleUnit2D.shadowUnit.position");
        addEffectPaneRow(form, "Position", pane->shadowSlider);
    } else if (identifier == GXEffectsInspectorController::glowIdentifier) {
        pane->glowBlendModePopUpButton = effectPaneBlendModePopUp(
            content, effectBlendModeTitles(GXWorkspace::glowCompositingFilters(), QStringLiteral("Use Layer's Blend Mode")));
        bindEffectPaneControl(pane->glowBlendModePopUpButton, "value", windowController,
                              "styleUnit2D.glowUnit.compositeOperationIndex");
        addEffectPaneRow(form, "Blend Mode", pane->glowBlendModePopUpButton);
        pane->glowColorWell = new GXColorWell(content);
        bindEffectPaneControl(pane->glowColorWell, "value", windowController, "styleUnit2D.glowUnit.color");
        addEffectPaneRow(form, "Color", pane->glowColorWell);
        pane->glowTintColorCheckBox = new GXCheckBox(content);
        pane->glowTintColorCheckBox->setTitle(StringAdditions::localizedString(QStringLiteral("Tint")));
        bindEffectPaneControl(pane->glowTintColorCheckBox, "value", windowController, "styleUnit2D.glowUnit.isTint");
        pane->glowTintColorWell = new GXColorWell(content);
        bindEffectPaneControl(pane->glowTintColorWell, "value", windowController, "styleUnit2D.glowUnit.tintColor");
        // The check box takes the place of the caption in this row, so it labels the tint colour
        // and switches it.
        form->addRow(pane->glowTintColorCheckBox, pane->glowTintColorWell);
        const int width = glowTintCheckBoxWidthForLanguage(GXEnvironment::languageCode());
        if (width > 0) {
            // The right edge stays where the layout put it.
            content->adjustSize();
            // Needs the geometry from the layout, hence the adjustSize() before it.
            pane->glowTintColorCheckBox->adjustWidth(0, width);
            // Without a fixed width the next layout pass would give the check box its own width
            // again. In German, for example, it stays at 64.
            pane->glowTintColorCheckBox->setFixedWidth(width);
        }
    } else if (identifier == GXEffectsInspectorController::innerShadowIdentifier) {
        pane->innerShadowBlendModePopUpButton = effectPaneBlendModePopUp(
            content, effectBlendModeTitles(GXWorkspace::innerShadowCompositingFilters(), QStringLiteral("Normal")));
        bindEffectPaneControl(pane->innerShadowBlendModePopUpButton, "value", windowController,
                              "styleUnit2D.innerShadowUnit.compositeOperationIndex");
        addEffectPaneRow(form, "Blend Mode", pane->innerShadowBlendModePopUpButton);
        pane->innerShadowColorWell = new GXColorWell(content);
        bindEffectPaneControl(pane->innerShadowColorWell, "value", windowController,
                              "styleUnit2D.innerShadowUnit.color");
        addEffectPaneRow(form, "Color", pane->innerShadowColorWell);
        pane->innerShadowSlider = effectPanePositionPad(content);
        bindEffectPaneControl(pane->innerShadowSlider, "value", windowController,
                              "styleUnit2D.innerShadowUnit.position");
        addEffectPaneRow(form, "Position", pane->innerShadowSlider);
    } else if (identifier == GXEffectsInspectorController::strokeIdentifier) {
        auto* window = qobject_cast<GXWindowController*>(windowController);
        // Creates strokeTableView, so it must run before the table is added to the form. If the
        // controller is not a GXWindowController the style controller is null, and the table stays
        // empty.
        pane->setUpStrokeTable(window ? window->styleController() : nullptr);
        form->addRow(pane->strokeTableView);
        auto* footer = new GXStrokeTableFooterView(content);
        pane->addStrokeButton = footer->addButton();
        pane->deleteStrokeButton = footer->removeButton();
        form->addRow(footer);
        GXStyleController* style = window ? window->styleController() : nullptr;
        // The pane is the context object, so the connection ends with the pane and the lambda
        // never runs on a deleted one.
        QObject::connect(pane->addStrokeButton, &QAbstractButton::clicked, pane, [pane, style] {
            if (!style || !pane->strokeTableView)
                return;
            style->addStrokeButton();
            // The style controller changes the strokes first, then the pane's table is filled
            // again from them. This table is separate from the inspector's own, which the style
            // controller works with.
            reloadStrokeTable(style, pane->strokeTableView);
            // Needed because reloadStrokeTable() blocks the table's signals, so a changed
            // selection does not reach updateControls() by itself.
            pane->updateControls();
        });
        QObject::connect(pane->deleteStrokeButton, &QAbstractButton::clicked, pane, [pane, style] {
            if (!style || !pane->strokeTableView)
                return;
            // The inspector deletes the row its own table has selected.
            const int row = pane->strokeTableView->currentRow();
            // Without a current row there is nothing to delete, and without the inspector's table
            // the row could not be passed on.
            if (row < 0 || !style->strokeTableView())
                return;
            // Carries the row over to the inspector's table by its number, which relies on both
            // tables listing the strokes in the same order. It has to precede
            // deleteStrokeButton(), which works from that selection.
            style->strokeTableView()->selectRow(row);
            style->deleteStrokeButton();
            reloadStrokeTable(style, pane->strokeTableView);
            pane->updateControls();
        });
        // Sets the delete button's first state. The button did not exist yet when the table was
        // set up, so no earlier call could have done it.
        pane->updateControls();
    } else if (identifier == GXEffectsInspectorController::environmentIdentifier) {
        pane->environmentBlendModePopUpButton = new GXPopUpButton(content);
        for (const char* title : {"Alpha Blend", "Overlay", "Screen", "Multiply"})
            pane->environmentBlendModePopUpButton->addItem(StringAdditions::localizedString(QLatin1String(title)), 0);
        bindEffectPaneControl(pane->environmentBlendModePopUpButton, "value", windowController,
                              "styleUnit3D.materialUnit.blendMode");
        addEffectPaneRow(form, "Blend Mode", pane->environmentBlendModePopUpButton);
        pane->envAngleCircularSlider = new GXCircularSlider(content);
        pane->envAngleCircularSlider->setFixedSize(40, 40);
        bindEffectPaneControl(pane->envAngleCircularSlider, "value", windowController,
                              "styleUnit3D.materialUnit.evironmentAngle");
        addEffectPaneRow(form, "Angle", pane->envAngleCircularSlider);
        pane->environmentTextureImageView = effectPaneMapWell(content, windowController,
                                                              "styleUnit3D.materialUnit.textureEnvFileName",
                                                              &GXWindowController::toggleEnvTextureBrowserPanel);
        addEffectPaneRow(form, "Environment", pane->environmentTextureImageView);
    } else if (identifier == GXEffectsInspectorController::bumpMapIdentifier) {
        // The well is bound as it is made, and its dataRef is read right after. The test below
        // therefore depends on the binding having brought in the current file name by then.
        pane->bumpMapImageView = effectPaneMapWell(content, windowController,
                                                   "styleUnit3D.materialUnit.normalMapFileName",
                                                   &GXWindowController::toggleNormalMapBrowserPanel);
        addEffectPaneRow(form, "Normal Map", pane->bumpMapImageView);
        // A material without a normal map shows its texture in the well.
        if (pane->bumpMapImageView->dataRef().isEmpty()) {
            // The first selected layer's texture (the selection's path reads every layer).
            auto* window = qobject_cast<GXWindowController*>(windowController);
            // A chain of fallbacks: without a window controller or an edit view the list is empty,
            // and the well is left as it is.
            const QList<GX3Layer*> layers = window && window->editView() ? window->editView()->selectedLayers()
                                                                         : QList<GX3Layer*>();
            // is3D() is asked before the 3D style is touched, so the material is reached only for
            // a 3D layer. In other cases the name is empty and no image is loaded.
            const QString name = !layers.isEmpty() && layers.first()->is3D()
                                     ? layers.first()->styleUnit3D()->materialUnit()->textureFileName()
                                     : QString();
            if (!name.isEmpty()) {
                // The picture goes in through setImage(). The dataRef, which is bound to the
                // normal map's file name, is not assigned here, because the texture is only shown
                // and not chosen as a normal map.
                const Image image = GXWorkspace::loadImageByName(name);
                if (!image.isNull())
                    pane->bumpMapImageView->setImage(image);
            }
        }
    }
    content->adjustSize();
    // Sets a lower bound of 200 by 60 for each side on its own: a size hint of 150 by 90 gives 200
    // by 90. The pop-over later takes this size as its fixed size, so it must be final when the
    // pane is returned.
    content->resize(content->sizeHint().expandedTo(QSize(200, 60)));
    return pane;
}

// Makes the pane's stroke table as a child of its view, fills it and keeps the delete button in
// step with the selection. It expects the window controller to be set; with a null style the table
// has no rows.
void GXInspectorViewController::setUpStrokeTable(GXStyleController* style)
{
    auto* table = new GXStrokeTableView(m_view);
    table->setProperty("tag", GXStrokeTableView::kTag);
    table->setObjectName(QStringLiteral("GXStrokeTableCellView"));
    table->setMinimumSize(220, 120);
    strokeTableView = table;
    reloadStrokeTable(style, table);
    // A selection made in the pane's own table updates the delete button directly; the
    // notification below covers changes announced by the window controller.
    connect(table, &QTableWidget::itemSelectionChanged, this, &GXInspectorViewController::updateControls);
    // The observer is registered under this pane, and the destructor removes it by the same key.
    // Without that removal the lambda would be called on a deleted pane.
    if (m_windowController)
        NotificationCenter::defaultCenter().addObserver(QStringLiteral("GXStrokeSelectionDidChange"),
                                                        m_windowController, this,
                                                        [this](const Notification&) { updateControls(); });
}

// Rebuilds all rows from the current stroke unit: width and colour in column 0, the style button
// in column 1. It needs no pane, only the style controller and a table, so the pop-over controller
// can call it when a stroke list changes. Callers have to run updateControls() afterwards, as no
// selection signal comes out.
void GXInspectorViewController::reloadStrokeTable(GXStyleController* style, QTableWidget* table)
{
    if (!style || !table)
        return;
    static const char* const styleTitles[] = {"Solid", "Dashes", "Dots", "Dash-Dot"};
    GX3StrokeUnit* unit = style->currentStrokeUnit();
    // Without a current stroke unit the count is 0, the loop does not run, and unit is not used.
    const qsizetype count = unit ? unit->countStroke() : 0;
    // Keeps the table silent until the function returns, so that nobody reacts to a half-filled
    // table.
    const QSignalBlocker blocker(table);
    table->clearContents();
    table->setRowCount(int(count));
    for (qsizetype row = 0; row < count; ++row) {
        // Made without a parent, since setCellWidget() hands the cell to the table, which then
        // owns it. The same holds for the style button below.
        auto* cell = new GXStrokeTableCellView();
        cell->setObjectName(QStringLiteral("GXStrokeTableCellView"));
        cell->setDelegate(style);
        cell->setControl(table);
        const double width = unit->widthStrokeForIndex(row);
        cell->widthSlider()->setDoubleValue(float(width));
        // The width passes through float so that the field shows the very number the slider holds.
        // A width of 0.1 becomes about 0.100000001 in both, instead of differing slightly between
        // them.
        cell->widthTextField()->setValue(double(float(width)));
        cell->colorWell()->setColor(unit->strokeColorForIndex(row));
        cell->colorWell()->setSharpBezel(true);
        table->setCellWidget(int(row), 0, cell);
        table->setRowHeight(int(row), cell->sizeHint().height());
        auto* styleButton = new QToolButton();
        styleButton->setObjectName(QStringLiteral("style"));
        // The clamp keeps the index inside the four titles: a style of 7 shows "Dash-Dot" and one
        // of -1 shows "Solid".
        styleButton->setText(StringAdditions::localizedString(
            QLatin1String(styleTitles[std::clamp(unit->strokeStyleForIndex(row), 0, 3)])));
        // The row is looked up at the click by searching column 1 for this button, so the number
        // passed on is the button's present place in the table and not the one it was made with.
        QObject::connect(styleButton, &QToolButton::clicked, style, [style, styleButton, table] {
            for (int r = 0; r < table->rowCount(); ++r)
                if (table->cellWidget(r, 1) == styleButton)
                    style->showStrokeStyleMenu(r, styleButton);
        });
        table->setCellWidget(int(row), 1, styleButton);
    }
}

// Enables the delete button only while a stroke is selected. Panes without a stroke list lack both
// controls, and the guard also covers the time in setUpStrokeTable() before the button is made.
void GXInspectorViewController::updateControls()
{
    // Both tests are needed, because a table can keep a current row while nothing is selected.
    if (deleteStrokeButton && strokeTableView)
        deleteStrokeButton->setEnabled(strokeTableView->currentRow() != -1
                                       && strokeTableView->selectionModel()->hasSelection());
}
