/*
 * Builds the panes of a style inspector and keeps them in step with the selected layers of a
 * document. Values shown come from the first selected layer, while stroke, shadow and glow edits
 * go through the document's setters to the whole selection so that undo covers them. The usual
 * edit is beginChange, some setters, then endChange, which names the undo step and rebuilds the
 * controls. Stroke width, shadow and glow edits skip that rebuild and refresh values in place, so
 * the control being used survives. The tables near the top handle row dragging and report moves by
 * signal, and the settings pop-over is one shared object that the effect buttons, switches and
 * table selection open, move or close.
 */
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/Textures/GXTextureBrowserView.h"

#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXCircularSlider.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXComboView.h"
#include "Sources/Controls/GXGroupControlView.h"
#include "Sources/Controls/GXPopoverContentView.h"
#include "Sources/Controls/GXSharpButton.h"
#include "Sources/Controls/GXSharpImageView.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXStereoSlider.h"
#include "Sources/Controls/GXSwitchButton.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GXLayersController.h"
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3InnerShadowUnit.h"
#include "Sources/Core3/Style2D/GX3MaskUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/Document/GXWorkspaceWidgets.h"
#include "Sources/Window/StyleInspector/GXEffectsPopoverController.h"
#include "Sources/Window/StyleInspector/GXInspectorSections.h"
#include "Sources/Window/StyleInspector/GXMaskCatalogController.h"
#include "Sources/Window/StyleInspector/GXPostEffectCommands.h"
#include "Sources/Window/StyleInspector/GXPostEffectSettingsView.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <numbers>

Q_LOGGING_CATEGORY(lcStyleInspector, "glyphex.window.style")

namespace {

const QString kStrokeSelectionDidChange = QStringLiteral("GXStrokeSelectionDidChange");

// The line styles of a stroke, by the number the stroke unit stores.
const char* const kLineStyleTitles[GX3StrokeUnit::kLineStyleCount] = {"Solid", "Dashes", "Dots", "Dash-Dot"};

// Builds the path of one field of one stroke, which the document setters and undo work with. For
// example, "strokeWidth" with row 2 gives "styleUnit2D.strokeUnit.strokeWidth.2". The row counts
// from 0, like the table's.
QString strokeKeyPath(const char* field, qsizetype row)
{
    return QStringLiteral("styleUnit2D.strokeUnit.%1.%2").arg(QLatin1String(field)).arg(row);
}

const QString kStrokeListPath = QStringLiteral("styleUnit2D.strokeUnit.strokeList");
const QString kIsStrokePath = QStringLiteral("styleUnit2D.strokeUnit.isStroke");

// A drag payload is one small integer: anything bigger is not ours.
PropertyListLimits payloadLimits()
{
    // The 4096-byte cap applies while the payload is parsed, so an oversized one fails in
    // draggedRowOfDrop before its type or row number is looked at.
    PropertyListLimits limits;
    limits.maxBytes = 4096;
    return limits;
}

// Shared look of both tables. Single selection of whole rows matters to the callers, which take
// the first selected row as the chosen one, and the edit triggers are off because the cells hold
// their own widgets.
void tableLook(QTableWidget* table)
{
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
}

} // namespace

// ---- Tables -------------------------------------------------------------------------

GXStrokeTableView::GXStrokeTableView(QWidget* parent)
    : QTableWidget(0, 2, parent)
{
    setProperty("tag", kTag);
    setObjectName(QStringLiteral("strokeTableView"));
    tableLook(this);
    setHorizontalHeaderLabels({QStringLiteral("width"), QStringLiteral("style")});
}

GXEffectTableView::GXEffectTableView(QWidget* parent)
    : QTableWidget(0, 1, parent)
{
    setObjectName(QStringLiteral("effectsDistortionTableView"));
    tableLook(this);
    // These settings let the view begin and receive drags, but the overrides below decide what is
    // carried and accepted. Removing the overrides would bring back Qt's own item drops, which
    // change the table's items and not the effect list.
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(true);
}

// Packs one row number as an XML property list under the table's own format. It gives null unless
// exactly one row inside the table is passed, and startDrag takes null as "no drag". The caller
// owns the returned object.
QMimeData* GXEffectTableView::dragDataForRows(const QList<int>& rows) const
{
    if (rows.size() != 1 || rows.first() < 0 || rows.first() >= rowCount())
        return nullptr;
    const Result<QByteArray> payload = PropertyList::writeXml(QVariant(qint64(rows.first())));
    if (!payload)
        return nullptr;
    auto* data = new QMimeData();
    data->setData(draggedType, *payload);
    return data;
}

// Answers with the dragged row, or -1 for a drop to refuse, so the enter, move and drop handlers
// share one test. The source must be this very table. The row is checked against the present row
// count as well, because the list may have shrunk since the drag began.
int GXEffectTableView::draggedRowOfDrop(const QMimeData* data, const QObject* source) const
{
    // A drag from another table or window carries rows of another list.
    if (!data || source != this || !data->hasFormat(draggedType))
        return -1;
    const Result<QVariant> value = PropertyList::read(data->data(draggedType), payloadLimits());
    if (!value)
        return -1;
    // The reader may hand back an integer in different widths and signs, so the integer types are
    // listed. A string such as "2" would also convert to a number, and this test is what turns it
    // away.
    const int type = value->typeId();
    if (type != QMetaType::LongLong && type != QMetaType::Int && type != QMetaType::ULongLong
        && type != QMetaType::UInt)
        return -1;
    // The range is tested on the 64-bit value before narrowing. Cast to int first, a number like
    // 4294967296 would become 0 and pass for the first row.
    const qint64 row = value->toLongLong();
    return row >= 0 && row < rowCount() ? int(row) : -1;
}

// Qt passes one item per selected cell, so the rows are collected without repeats before the
// one-row rule of dragDataForRows is applied.
QMimeData* GXEffectTableView::mimeData(const QList<QTableWidgetItem*>& items) const
{
    QList<int> rows;
    for (const QTableWidgetItem* item : items)
        if (item && !rows.contains(item->row()))
            rows << item->row();
    return dragDataForRows(rows);
}

// Replaces the view's own drag loop, which clears or removes the source rows after a completed
// move. Here the rows stay until the owner of the list has moved the effect and reloads the table.
void GXEffectTableView::startDrag(Qt::DropActions)
{
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows << index.row();
    QMimeData* data = dragDataForRows(rows);
    if (!data)
        return;
    // Qt disposes of the drag object itself once the drag is over, and setMimeData hands it the
    // payload, so neither is deleted here.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // The move happens on the drop; nothing is removed here afterwards.
    drag->exec(Qt::MoveAction);
}

void GXEffectTableView::dragEnterEvent(QDragEnterEvent* event)
{
    if (draggedRowOfDrop(event->mimeData(), event->source()) >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void GXEffectTableView::dragMoveEvent(QDragMoveEvent* event)
{
    if (draggedRowOfDrop(event->mimeData(), event->source()) >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

// Turns the drop point into a gap between rows and emits rowMoved without touching the table. The
// base class is not called, since it would move items on its own. The target is counted with the
// dragged row still in place and runs from 0 to rowCount(), the latter meaning after the last row.
void GXEffectTableView::dropEvent(QDropEvent* event)
{
    const int from = draggedRowOfDrop(event->mimeData(), event->source());
    if (from < 0) {
        qCInfo(lcStyleInspector) << "Refused an effect drop that is not one row dragged within the list";
        event->ignore();
        return;
    }
    // Drops fall between rows: above the middle of a row is before it.
    const QPoint at = event->position().toPoint();
    // rowAt gives -1 below the last row, which becomes the end of the list. With rows 20 high and
    // no scrolling, a drop at y 25 is in row 1 above its middle at 30 and gives 1, while y 35
    // gives 2.
    int to = rowAt(at.y());
    if (to < 0)
        to = rowCount();
    else if (at.y() > rowViewportPosition(to) + rowHeight(to) / 2)
        ++to;
    event->setDropAction(Qt::MoveAction);
    event->accept();
    emit rowMoved(from, to);
}

// ---- Controller ---------------------------------------------------------------------

GXStyleController::GXStyleController(QObject* parent)
    : QObject(parent)
{
    // The misc pane's widget is made before the build methods run. The panes start without a
    // parent, and the destructor deletes them even after installInSections has handed them on.
    m_miscView = new QWidget();
    m_miscView->setObjectName(QStringLiteral("miscView"));
    buildFillPane();
    buildEffectsPane();
    buildMaskPane();
    buildMiscPane();
}

GXStyleController::~GXStyleController()
{
    // The panes may be held by the accordion; they go with the controller.
    delete m_fillView;
    // Deleting a widget takes it out of its parent, so this works whether or not a pane has been
    // placed in the inspector. The controls inside are children of their pane and go with it,
    // which leaves the member pointers to them dangling from here on.
    delete m_effectsView;
    delete m_maskView;
    delete m_miscView;
}

// Lays the pane out from the top down: stroke switch, stroke table, shadow and glow pages, inner
// shadow, then post effects with their footer. The signals are tied to shared handlers that
// recognise the sender by its pointer or tag, so a new control needs both a member to compare with
// and a branch in its handler.
void GXStyleController::buildEffectsPane()
{
    m_effectsView = new QWidget();
    m_effectsView->setObjectName(QStringLiteral("glowView"));
    auto* layout = new QVBoxLayout(m_effectsView);

    // The stroke switch on a row with its caption.
    auto* strokeRow = new QHBoxLayout;
    auto* strokeTitle = new QLabel(StringAdditions::localizedString(QStringLiteral("Stroke")), m_effectsView);
    strokeTitle->setObjectName(QStringLiteral("strokeTitle"));
    m_strokeSwitch = new GXSwitchButton(m_effectsView);
    // strokeControls ignores a sender whose tag is not 101, so this number has to match the one
    // tested there.
    m_strokeSwitch->setProperty("tag", 101);
    m_strokeSwitch->setAccessibleName(strokeTitle->text());
    strokeTitle->setBuddy(m_strokeSwitch);
    // The document is written first and the pop-over looked at afterwards. Tag 4 is the stroke's
    // settings button, the same number makeEffectPopoverButton gets a few lines below.
    connect(m_strokeSwitch, &GXSwitchButton::action, this, [this] {
        strokeControls(m_strokeSwitch);
        closeEffectPopoverOfSwitch(4, m_strokeSwitch->property("state").toInt() != 0);
    });
    strokeRow->addWidget(strokeTitle, 1);
    // The settings button before the switch: the switch keeps the row's end.
    strokeRow->addWidget(makeEffectPopoverButton(m_effectsView, 4));
    strokeRow->addWidget(m_strokeSwitch);
    layout->addLayout(strokeRow);

    m_strokeTableView = new GXStrokeTableView(m_effectsView);
    connect(m_strokeTableView, &QTableWidget::itemSelectionChanged, this, &GXStyleController::strokeSelectionDidChange);
    layout->addWidget(m_strokeTableView);
    auto* footer = new GXStrokeTableFooterView(m_effectsView);
    connect(footer->addButton(), &QAbstractButton::clicked, this, &GXStyleController::addStrokeButton);
    connect(footer->removeButton(), &QAbstractButton::clicked, this, &GXStyleController::deleteStrokeButton);
    layout->addWidget(footer);

    // One menu serves all stroke rows. The style number sits in the action's "tag" property, and
    // showStrokeStyleMenu puts the row in the action's data just before the menu opens.
    m_strokeStyleMenu = new QMenu(m_effectsView);
    for (int style = 0; style < GX3StrokeUnit::kLineStyleCount; ++style) {
        QAction* item = m_strokeStyleMenu->addAction(StringAdditions::localizedString(QLatin1String(kLineStyleTitles[style])));
        item->setCheckable(true);
        item->setProperty("tag", style);
        connect(item, &QAction::triggered, this, [this, item] { strokeStylePopUpMenu(item); });
    }

    auto* shadowCheck = new GXCheckBox(m_effectsView);
    shadowCheck->setTitle(StringAdditions::localizedString(QStringLiteral("Shadow")));
    m_isShadowCheck = shadowCheck;
    layout->addWidget(shadowCheck);
    m_shadowTabView = new QTabWidget(m_effectsView);
    auto* shadowPage = new QWidget();
    auto* shadowLayout = new QVBoxLayout(shadowPage);
    auto* dropShadowCheck = new GXCheckBox(shadowPage);
    dropShadowCheck->setTitle(StringAdditions::localizedString(QStringLiteral("Drop Shadow")));
    m_dropShadowCheck = dropShadowCheck;
    auto* dropShadowRow = new QHBoxLayout;
    dropShadowRow->addWidget(dropShadowCheck, 1);
    dropShadowRow->addWidget(makeEffectPopoverButton(shadowPage, 1));
    shadowLayout->addLayout(dropShadowRow);
    m_shadowColorWell = new GXColorWell(shadowPage);
    m_shadowSlider = new GXStereoSlider(shadowPage);
    shadowLayout->addWidget(m_shadowColorWell);
    shadowLayout->addWidget(m_shadowSlider);
    // A numeric field on its own row, its caption to the left.
    auto numberField = [this](QWidget* page, QVBoxLayout* pageLayout, const char* caption) {
        // Adds a captioned field that reports to shadowControls when editing ends, and returns it
        // for the caller to keep in a member. That member is what shadowControls compares the
        // sender with, so a field that is not stored would write nothing.
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(StringAdditions::localizedString(QLatin1String(caption)), page), 1);
        auto* field = new GXTextField(page);
        field->setNumeric(true);
        row->addWidget(field, 1);
        pageLayout->addLayout(row);
        connect(field, &QLineEdit::editingFinished, this, [this, field] { shadowControls(field); });
        return field;
    };
    m_blurShadowTextField = numberField(shadowPage, shadowLayout, "Blur");
    m_offSetShadowTextField = numberField(shadowPage, shadowLayout, "Distance");
    m_azimuthShadowTextField = numberField(shadowPage, shadowLayout, "Angle");
    m_shadowTabView->addTab(shadowPage, StringAdditions::localizedString(QStringLiteral("Shadow")));
    auto* glowPage = new QWidget();
    auto* glowLayout = new QVBoxLayout(glowPage);
    m_glowColorWell = new GXColorWell(glowPage);
    auto* tintCheck = new GXCheckBox(glowPage);
    tintCheck->setTitle(StringAdditions::localizedString(QStringLiteral("Tint")));
    m_glowTintCheckButton = tintCheck;
    m_glowTintColorWell = new GXColorWell(glowPage);
    auto* glowCheck = new GXCheckBox(glowPage);
    glowCheck->setTitle(StringAdditions::localizedString(QStringLiteral("Glow")));
    m_glowCheck = glowCheck;
    auto* glowRow = new QHBoxLayout;
    glowRow->addWidget(glowCheck, 1);
    glowRow->addWidget(makeEffectPopoverButton(glowPage, 2));
    glowLayout->addLayout(glowRow);
    glowLayout->addWidget(m_glowColorWell);
    glowLayout->addWidget(tintCheck);
    glowLayout->addWidget(m_glowTintColorWell);
    m_glowBlurTextField = numberField(glowPage, glowLayout, "Blur");
    m_glowWidthTextField = numberField(glowPage, glowLayout, "Width");
    m_shadowTabView->addTab(glowPage, StringAdditions::localizedString(QStringLiteral("Glow")));
    layout->addWidget(m_shadowTabView);
    auto* innerShadowCheck = new GXCheckBox(m_effectsView);
    innerShadowCheck->setTitle(StringAdditions::localizedString(QStringLiteral("Inner Shadow")));
    m_innerShadowCheck = innerShadowCheck;
    auto* innerShadowRow = new QHBoxLayout;
    innerShadowRow->addWidget(innerShadowCheck, 1);
    innerShadowRow->addWidget(makeEffectPopoverButton(m_effectsView, 3));
    layout->addLayout(innerShadowRow);
    m_innerShadowSlider = new GXStereoSlider(m_effectsView);
    layout->addWidget(m_innerShadowSlider);
    auto* innerShadowPage = new QWidget(m_effectsView);
    auto* innerShadowLayout = new QVBoxLayout(innerShadowPage);
    m_offSetInnerShadowTextField = numberField(innerShadowPage, innerShadowLayout, "Distance");
    m_azimuthInnerShadowTextField = numberField(innerShadowPage, innerShadowLayout, "Angle");
    layout->addWidget(innerShadowPage);

    // Both direction pads get the same style and reach, and both report to shadowControls, which
    // tells the drop shadow from the inner one by the pointer.
    for (GXStereoSlider* pad : {m_shadowSlider, m_innerShadowSlider}) {
        pad->setStereoSliderStyle(0);
        pad->setMaxRadius(kShadowPadMaxRadius);
        connect(pad, &GXStereoSlider::action, this, [this, pad] { shadowControls(pad); });
    }
    for (GXColorWell* well : {m_shadowColorWell, m_glowColorWell, m_glowTintColorWell})
        connect(well, &GXColorWell::action, this, [this, well] { shadowControls(well); });
    connect(tintCheck, &QAbstractButton::clicked, this, [this] { shadowControls(m_glowTintCheckButton); });
    m_isShadowCheck->setChecked(true);
    // An effect switched off takes its open pop-over along.
    const std::pair<QAbstractButton*, int> switches[] = {{m_dropShadowCheck, 1}, {m_glowCheck, 2}, {m_innerShadowCheck, 3}};
    // The signal is clicked and not toggled, so it comes from the user's own clicks.
    // updateControls and other code may set check boxes without closing a pop-over that is open.
    for (const auto& [check, tag] : switches)
        connect(check, &QAbstractButton::clicked, this,
                [this, effectTag = tag](bool on) { closeEffectPopoverOfSwitch(effectTag, on); });

    auto* effectsTitle = new QLabel(StringAdditions::localizedString(QStringLiteral("Post Effects")), m_effectsView);
    effectsTitle->setObjectName(QStringLiteral("postEffectsTitle"));
    layout->addWidget(effectsTitle);
    m_effectTableView = new GXEffectTableView(m_effectsView);
    m_effectTableView->setAccessibleName(effectsTitle->text());
    connect(m_effectTableView, &GXEffectTableView::rowMoved, this, &GXStyleController::moveEffect);
    connect(m_effectTableView, &QTableWidget::itemSelectionChanged, this, &GXStyleController::effectSelectionDidChange);
    layout->addWidget(m_effectTableView);
    buildEffectsFooter(layout);
}

// Makes the settings button of one effect: 1 shadow, 2 glow, 3 inner shadow, 4 stroke. The tag
// less one indexes both the tool tips and the stored buttons, so it has to lie between 1 and 4.
// popoverEffectsInspectorButton relies on the same numbering when it picks what to show.
QAbstractButton* GXStyleController::makeEffectPopoverButton(QWidget* parent, int tag)
{
    static const char* const toolTips[] = {"Shadow Settings", "Glow Settings", "Inner Shadow Settings",
                                           "Stroke Settings"};
    auto* button = new GXSharpButton(QStringLiteral("…"), parent);
    button->setObjectName(QStringLiteral("effectPopoverButton%1").arg(tag));
    button->setToolTip(StringAdditions::localizedString(QLatin1String(toolTips[tag - 1])));
    button->setAccessibleName(button->toolTip());
    // The qualified call names QWidget's own setFixedSize, whatever the button class declares
    // under that name.
    button->QWidget::setFixedSize(30, 22);
    ControlAdditions::setTag(button, tag);
    connect(button, &QAbstractButton::clicked, this, [this, button] { popoverEffectsInspectorButton(button); });
    m_effectPopoverButtons[tag - 1] = button;
    return button;
}

// Closes the shared pop-over only if it is showing the effect that was just switched off.
// Switching on, or switching off another effect, leaves it as it is.
void GXStyleController::closeEffectPopoverOfSwitch(int buttonTag, bool on)
{
    GXEffectsInspectorController* popover = effectsInspectorController();
    if (!on && popover->visibleTag() == buttonTag)
        popover->close();
}

void GXStyleController::buildEffectsFooter(QVBoxLayout* layout)
{
    m_postEffectCommands = new GXPostEffectCommands(this);
    // The commands are given functions and not values, so each run asks for the document, the
    // selection and the table as they are at that moment. The last function rebuilds the effect
    // rows.
    m_postEffectCommands->setContext({[this] { return document(); }, [this] { return selectedLayers(); },
                                      [this] { return m_effectTableView; }, [this] { reloadEffectTable(); }});

    auto* footer = new QWidget(m_effectsView);
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    auto* add = new QToolButton(footer);
    add->setObjectName(QStringLiteral("addDistortionEffectButton"));
    add->setText(QStringLiteral("+"));
    add->setAccessibleName(StringAdditions::localizedString(QStringLiteral("Add Effect")));
    m_addDistortionEffectButton = add;
    m_distortionEffectsMenu = GXPostEffectCommands::distortionEffectsMenu(add);
    // Giving the menu a parent ties its lifetime to the add button. The flags are passed along
    // because the one-argument setParent clears the window type, and the menu would then turn into
    // a plain child widget instead of a pop-up.
    m_distortionEffectsMenu->setParent(add, m_distortionEffectsMenu->windowFlags());
    GXCommandsRouter::shared()->attachMenu(m_distortionEffectsMenu);
    connect(add, &QAbstractButton::clicked, this, [this, add] {
        m_distortionEffectsMenu->popup(add->mapToGlobal(QPoint(0, add->height())));
    });
    auto* remove = new QToolButton(footer);
    remove->setObjectName(QStringLiteral("deleteDistortionEffectButton"));
    remove->setText(QStringLiteral("\u2212"));
    remove->setAccessibleName(StringAdditions::localizedString(QStringLiteral("Delete Effect")));
    m_deleteDistortionEffectButton = remove;
    connect(remove, &QAbstractButton::clicked, this, &GXStyleController::deleteDistortionEffectButtonAction);
    footerLayout->addWidget(add);
    footerLayout->addWidget(remove);
    footerLayout->addStretch(1);
    layout->addWidget(footer);

    // The table's context menu: the effect commands, aimed at the row it
    // was opened on.
    auto* context = new QMenu(m_effectTableView);
    context->setObjectName(QStringLiteral("effectsContextMenu"));
    for (const auto& [title, action] : {std::pair{"Copy", "copyEffect:"}, std::pair{"Paste", "pasteEffect:"},
                                        std::pair{"Duplicate", "duplicateEffect:"}, std::pair{"Delete", "deleteEffect:"}}) {
        QAction* item = context->addAction(StringAdditions::localizedString(QLatin1String(title)));
        item->setProperty(GXWorkspaceWidgets::actionPropertyName, QByteArray(action));
    }
    GXCommandsRouter::shared()->attachMenu(context);
    m_effectTableView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_effectTableView, &QWidget::customContextMenuRequested, this, [this, context](const QPoint& at) {
        // For a scrolling view the signal's point is in viewport coordinates, which is why both
        // rowAt and the viewport's mapToGlobal take it as it stands. The clicked row is stored
        // before the menu opens, and a click below the rows stores -1.
        m_effectTableView->setProperty(GXPostEffectCommands::clickedRowProperty, m_effectTableView->rowAt(at.y()));
        context->popup(m_effectTableView->viewport()->mapToGlobal(at));
    });
    // The reset to -1 is queued to run after the current event has been handled. Done directly, it
    // would wipe the clicked row before the chosen command had read it.
    connect(context, &QMenu::aboutToHide, this, [this] {
        // The item's command runs after the menu hides.
        QMetaObject::invokeMethod(
            this, [this] { m_effectTableView->setProperty(GXPostEffectCommands::clickedRowProperty, -1); },
            Qt::QueuedConnection);
    });
}

// Builds the mask controls and the catalogue under them. The controls are also gathered in
// m_maskControls, whose order is the layout order and which toggleMask enables or disables as a
// group. The catalogue's view stays outside that list, so it is not disabled along with them.
void GXStyleController::buildMaskPane()
{
    m_maskView = new QWidget();
    m_maskView->setObjectName(QStringLiteral("maskView"));
    auto* layout = new QVBoxLayout(m_maskView);
    m_maskImageView = new GXSharpImageView(m_maskView);
    m_maskAngleSlider = new GXCircularSlider(m_maskView);
    m_maskOffsetSlider = new GXStereoSlider(m_maskView);
    m_maskOffsetSlider->setStereoSliderStyle(0);
    m_maskControls = {m_maskImageView, m_maskAngleSlider, m_maskOffsetSlider};
    // Position: the offset's X and Y and the rotation as typed numbers.
    m_maskPositionGroupControlView = new GXGroupControlView(m_maskView);
    m_maskPositionGroupControlView->resize(200, 27);
    // The fields are chained: Y is given X as its neighbour and the angle field is given Y, so
    // they have to be made in this order.
    GXTextField* x = m_maskPositionGroupControlView->addTextFieldLabeled(QStringLiteral("X"), QString(), nullptr);
    GXTextField* y = m_maskPositionGroupControlView->addTextFieldLabeled(QStringLiteral("Y"), QString(), x);
    m_maskPositionGroupControlView->addTextFieldLabeled(QString(), QStringLiteral("angle_icon"), y);
    // Scale (shown as the power of 3), brightness and contrast.
    m_maskScaleGroupControlView = GXGroupControlView::groupControlsView(QSizeF(200, 27), -2, 2, true, m_maskView);
    m_maskBrightnessGroupControlView = GXGroupControlView::groupControlsView(QSizeF(200, 27), -4, 4, true, m_maskView);
    m_maskContrastGroupControlView = GXGroupControlView::groupControlsView(QSizeF(200, 27), 0.25, 20, true, m_maskView);
    m_maskControls << m_maskPositionGroupControlView << m_maskScaleGroupControlView << m_maskBrightnessGroupControlView
                   << m_maskContrastGroupControlView;
    for (QWidget* control : std::as_const(m_maskControls))
        layout->addWidget(control);

    m_maskCatalog = new GXMaskCatalogController(this);
    GXMaskCatalogController::Hooks hooks;
    hooks.document = [this] { return document(); };
    hooks.selectedLayers = [this] { return selectedLayers(); };
    hooks.currentLayer = [this] { return currentLayer(); };
    // The window is looked up on each request, since the pane has no final window until it has
    // been placed in the inspector.
    hooks.window = [this] { return m_maskView ? m_maskView->window() : nullptr; };
    m_maskCatalog->setHooks(std::move(hooks));
    layout->addWidget(m_maskCatalog->view(), 1);
}

void GXStyleController::fillMasksPopupMenu(bool force)
{
    if (m_maskCatalog)
        m_maskCatalog->fillMasksPopupMenu(force);
}

void GXStyleController::installInSections(GXInspectorSections& sections)
{
    sections.setContentView(QStringLiteral("fillView"), m_fillView);
    sections.setContentView(QStringLiteral("glowView"), m_effectsView);
    sections.setContentView(QStringLiteral("maskView"), m_maskView);
    sections.setContentView(QStringLiteral("miscView"), m_miscView);
    sections.setStyleController(this);
}

// A selection without a document function counts as having no document. The result may therefore
// be null, and the edit handlers test for it before they write.
GX3Document* GXStyleController::document() const
{
    return m_selection.document ? m_selection.document() : nullptr;
}

// Resolves the selected indexes to layers on each call and drops those that no longer exist or
// have no 2D style. Callers rely on this and use styleUnit2D() on the results without a test.
// Without a document or an index function the list is empty.
QList<GX3Layer*> GXStyleController::selectedLayers() const
{
    QList<GX3Layer*> layers;
    GX3Document* doc = document();
    if (!doc || !m_selection.selectedLayerIndexes)
        return layers;
    for (qsizetype index : m_selection.selectedLayerIndexes())
        if (GX3Layer* layer = doc->layerAtIndex(index); layer && layer->styleUnit2D())
            layers << layer;
    return layers;
}

// The first selected layer stands for the selection wherever one value has to be shown. With
// several layers selected, the others may hold different values that the controls do not reveal.
GX3Layer* GXStyleController::currentLayer() const
{
    const QList<GX3Layer*> layers = selectedLayers();
    return layers.isEmpty() ? nullptr : layers.first();
}

GX3StrokeUnit* GXStyleController::currentStrokeUnit() const
{
    GX3Layer* layer = currentLayer();
    return layer ? layer->styleUnit2D()->strokeUnit() : nullptr;
}

// Opens a change and must be followed by endChange, or by the same validation call, as
// shadowControls does. The setters belong between the two.
void GXStyleController::beginChange()
{
    if (GX3Document* doc = document())
        doc->prepareValidateViewAndControlsWithUndo();
}

// Closes a change, names its undo step and refreshes the inspector. A null name leaves the naming
// to the caller, as the visibility check box does. updateControls rebuilds the rows of both
// tables, so pointers to cell widgets must not be used after this call.
void GXStyleController::endChange(const char* actionName)
{
    GX3Document* doc = document();
    if (!doc)
        return;
    doc->validateViewAndControlsWithUndo();
    if (actionName)
        doc->undoManager()->setActionName(StringAdditions::localizedString(QLatin1String(actionName)));
    updateControls();
}

// Collects one kind of style unit from the selected layers for the setters that write a value to
// many targets. The getter is a plain function pointer, which is why callers put a plus before
// their captureless lambdas. Null units are left out.
template <typename Unit>
QList<QObject*> GXStyleController::unitsOfSelection(Unit* (*unitOf)(GX3Layer*)) const
{
    QList<QObject*> units;
    for (GX3Layer* layer : selectedLayers())
        if (Unit* unit = unitOf(layer))
            units << unit;
    return units;
}

// ---- Refresh

void GXStyleController::updateControls()
{
    reloadStrokeTable();
    reloadEffectTable();
    toggleMask();
    // The catalogue is refreshed only once its category pop-up has entries, so a refresh before
    // fillMasksPopupMenu has filled it is skipped.
    if (m_maskCatalog && m_maskCatalog->categoryPopUp()->count() > 0)
        m_maskCatalog->updateControls();
    GX3Layer* layer = currentLayer();
    followScaleFactorOf(layer);
    if (!layer)
        return;
    updateFillSection(layer);
    GX3StyleUnit2D* style = layer->styleUnit2D();
    // The stroke switch shows the stroke flag through its binding.

    updateEffectValues(style);

    // The state already says which of shadow and glow is on, so it alone
    // decides the check box and the page.
    const qint32 state = style->shadowState();
    m_isShadowCheck->setChecked(state != 2);
    m_shadowColorWell->setColor(style->shadowUnit()->color());
    // State 0 brings the shadow page forward and state 1 the glow page. State 2 clears the check
    // box above and leaves the page in front as it was.
    if (state == 0) {
        const QSignalBlocker tabs(m_shadowTabView);
        m_shadowTabView->setCurrentIndex(0);
    } else if (state == 1) {
        m_shadowTabView->setCurrentIndex(1);
    }
    // The glow's wells show the glow's colours whichever page is in front:
    // with the drop shadow on too, the Glow page is one tab away and its
    // well opens the colour dialog on what it shows.
    GX3GlowUnit* glow = style->glowUnit();
    m_glowColorWell->setColor(glow->color());
    m_glowTintCheckButton->setChecked(glow->isTint());
    m_glowTintColorWell->setVisible(glow->isTint());
    if (glow->isTint())
        m_glowTintColorWell->setColor(glow->tintColor());

    // The flips are commands, not bound values: they show the layer's state.
    for (auto [button, on] : {std::pair{m_flipXButton, layer->isFlipX()}, std::pair{m_flipYButton, layer->isFlipY()}}) {
        // The blockers keep the refresh from looking like a click: setChecked would otherwise emit
        // toggled, and anything listening to that could flip the layer again.
        const QSignalBlocker blocker(button);
        button->setChecked(on);
    }
    GX3DataProvider2D* provider = style->dataProvider();
    // The style's data provider decides the source when there is one, otherwise the layer's own
    // source is used. Either may be null, which disables the transform control, as does an image
    // source.
    GX3DataSource* source = provider ? provider->dataSource() : layer->dataSource();
    m_transformImageView->setEnabled(source && source->allowTranformation() && !source->isImageSource());
}

// Moves the scale listeners from the previous layer's units to this one's. The old connections are
// cut first, because updateControls calls this on every refresh and they would otherwise pile up,
// running the slot several times per change. A null layer just disconnects.
void GXStyleController::followScaleFactorOf(GX3Layer* layer)
{
    for (const QMetaObject::Connection& connection : std::as_const(m_scaleFactorConnections))
        disconnect(connection);
    m_scaleFactorConnections.clear();
    GX3StyleUnit2D* style = layer ? layer->styleUnit2D() : nullptr;
    if (!style)
        return;
    for (GX3Unit2D* unit : std::initializer_list<GX3Unit2D*>{style->shadowUnit(), style->innerShadowUnit(),
                                                              style->glowUnit(), style->strokeUnit()})
        m_scaleFactorConnections << connect(unit, &GX3Unit2D::scaleFactorChanged, this,
                                            &GXStyleController::updateScaledLengthControls);
}

// Runs when one of the watched units reports a new scale factor. It changes numbers in the
// existing widgets and rebuilds nothing, so a field keeps its focus and its text cursor.
void GXStyleController::updateScaledLengthControls()
{
    GX3Layer* layer = currentLayer();
    GX3StyleUnit2D* style = layer ? layer->styleUnit2D() : nullptr;
    if (!style)
        return;
    updateEffectValues(style);
    // The stroke rows keep their views (and the one being typed into): only
    // their widths are shown anew.
    GX3StrokeUnit* strokes = style->strokeUnit();
    // The loop stops at the shorter of the table and the stroke list, since a scale change can
    // arrive while the two differ in length.
    for (int row = 0; row < m_strokeTableView->rowCount() && row < strokes->countStroke(); ++row) {
        auto* cell = qobject_cast<GXStrokeTableCellView*>(m_strokeTableView->cellWidget(row, 0));
        if (!cell)
            continue;
        const double width = strokes->widthStrokeForIndex(row);
        const QSignalBlocker slider(cell->widthSlider());
        cell->widthSlider()->setDoubleValue(float(width));
        // The width goes through float so that the field shows the same number the slider was
        // given: 0.1 becomes about 0.1000000015 in both.
        cell->widthTextField()->setValue(double(float(width)));
    }
}

void GXStyleController::updateEffectValues(GX3StyleUnit2D* style)
{
    const QSignalBlocker shadowPad(m_shadowSlider);
    const QSignalBlocker innerPad(m_innerShadowSlider);
    m_shadowSlider->setAngleAndRadius(style->shadowUnit()->azimuth() * std::numbers::pi * 2, style->shadowUnit()->offset());
    m_innerShadowSlider->setAngleAndRadius(style->innerShadowUnit()->azimuth() * std::numbers::pi * 2,
                                           style->innerShadowUnit()->offset());

    // Shown here while the window's bindings are not made.
    m_blurShadowTextField->setValue(style->shadowUnit()->blur());
    m_offSetShadowTextField->setValue(style->shadowUnit()->offset());
    m_azimuthShadowTextField->setValue(style->shadowUnit()->azimuth() * 360.0);
    m_offSetInnerShadowTextField->setValue(style->innerShadowUnit()->offset());
    m_azimuthInnerShadowTextField->setValue(style->innerShadowUnit()->azimuth() * 360.0);
    m_glowBlurTextField->setValue(style->glowUnit()->blur());
    m_glowWidthTextField->setValue(style->glowUnit()->width());
}

// Rebuilds the stroke rows from the first selected layer, leaving no rows when there is none. The
// table's signals are blocked meanwhile, or the lost selection would reach
// strokeSelectionDidChange, which posts notifications and validates the document. setCellWidget
// hands the cells to the table.
void GXStyleController::reloadStrokeTable()
{
    GX3StrokeUnit* unit = currentStrokeUnit();
    const qsizetype count = unit ? unit->countStroke() : 0;
    const QSignalBlocker blocker(m_strokeTableView);
    m_strokeTableView->clearContents();
    m_strokeTableView->setRowCount(int(count));
    for (qsizetype row = 0; row < count; ++row) {
        auto* cell = new GXStrokeTableCellView();
        cell->setObjectName(QStringLiteral("GXStrokeTableCellView"));
        cell->setDelegate(this);
        // The cell is told its table as well as its delegate, because the delegate methods find
        // the row by searching that table for the control.
        cell->setControl(m_strokeTableView);
        const double width = unit->widthStrokeForIndex(row);
        cell->widthSlider()->setDoubleValue(float(width));
        cell->widthTextField()->setValue(double(float(width)));
        cell->colorWell()->setColor(unit->strokeColorForIndex(row));
        cell->colorWell()->setSharpBezel(true);
        m_strokeTableView->setCellWidget(int(row), 0, cell);
        m_strokeTableView->setRowHeight(int(row), cell->sizeHint().height());

        auto* styleButton = new QToolButton();
        styleButton->setObjectName(QStringLiteral("style"));
        // A style number outside the known range takes the nearest title and does not read past
        // the array: 7 shows "Dash-Dot" and -1 shows "Solid".
        styleButton->setText(StringAdditions::localizedString(
            QLatin1String(kLineStyleTitles[std::clamp(unit->strokeStyleForIndex(row), 0, 3)])));
        // The row is looked up when the button is clicked, not stored when it is made, so it fits
        // the button's place in the table at that time.
        connect(styleButton, &QToolButton::clicked, this, [this, styleButton] {
            showStrokeStyleMenu(rowOfView(styleButton, m_strokeTableView), styleButton);
        });
        m_strokeTableView->setCellWidget(int(row), 1, styleButton);
    }
}

// Rebuilds the post effect rows of the first selected layer. Inside the loop the layer and
// provider are certain to exist, because the effect list is empty without them. The flag set here
// makes effectSelectionDidChange return at once, and the rollback object restores it however the
// method ends.
void GXStyleController::reloadEffectTable()
{
    GX3Layer* layer = currentLayer();
    GX3DataProvider2D* provider = layer ? layer->dataProvider2D() : nullptr;
    const QVariantList effects = provider ? provider->postEffects() : QVariantList();
    // Rebuilding the rows is no choice of the user's: an open settings
    // pop-over stays.
    const QScopedValueRollback<bool> reloading(m_reloadingEffectTable, true);
    QList<int> selectedRows;
    // clearContents drops the selection, so the chosen rows are noted first. They are kept only
    // while the number of effects is unchanged, since after an addition or removal the same row
    // number could stand for another effect.
    if (m_effectTableView->selectionModel() && m_effectTableView->rowCount() == effects.size()) {
        for (const QModelIndex& index : m_effectTableView->selectionModel()->selectedRows())
            selectedRows << index.row();
    }
    m_effectTableView->clearContents();
    m_effectTableView->setRowCount(int(effects.size()));
    for (int row = 0; row < effects.size(); ++row) {
        const QVariantMap effect = effects.at(row).toMap();
        const QString identifier = effect.value(GX3PostEffectList::key_postEffectId).toString();
        auto* cell = new GXEffectTableCellView();
        cell->setObjectName(QStringLiteral("GXEffectTableCellView"));
        cell->titleTextField()->setText(
            StringAdditions::localizedString(effect.value(GX3PostEffectList::key_postEffectTitle).toString()));
        // The path names the effect by its identifier and not by its row, so it still fits after a
        // reorder. It is also what the check box uses to look for the effect in the other selected
        // layers.
        const QString visiblePath = QStringLiteral("dataProvider2D.postEffect.%1.Visible").arg(identifier);
        const Result<QVariant> visible = KeyValue::valueForKeyPath(layer, visiblePath);
        cell->visibleCheckButton()->setChecked(visible && visible->toBool());
        // A composition cannot run here: its row says so and has no settings.
        if (!provider->isPostEffectAvailableAtIndex(row)) {
            cell->titleTextField()->setEnabled(false);
            cell->setToolTip(StringAdditions::localizedString(QStringLiteral("This effect is not available")));
        }
        // Effects with inputs to set get a settings button, usable while on.
        const GXPostEffectSettingsView::Inputs inputs = GXPostEffectSettingsView::inputsOfEffect(provider, row);
        QAbstractButton* settings = cell->settingsButton();
        if (GXPostEffectSettingsView::settingsViewHeightForInputKeys(inputs.keys, inputs.attributes) <= 0) {
            settings->hide();
        } else {
            // The button carries the effect's identifier, which its handler uses to find the
            // effect again. The row is stored too, as the tag the commands router reads.
            settings->setProperty("representedObject", identifier);
            settings->setProperty(GXCommandsRouter::tagPropertyName, row);
            settings->setEnabled(visible && visible->toBool());
            connect(settings, &QAbstractButton::clicked, this, [this, settings] { settingsDistortionEffectButton(settings); });
            // This follows toggled, so the settings button changes along with the check box
            // however it was changed. The write to the document below follows clicked, so the
            // setChecked call above does not start an edit.
            connect(cell->visibleCheckButton(), &QAbstractButton::toggled, settings, &QWidget::setEnabled);
        }
        connect(cell->visibleCheckButton(), &QAbstractButton::clicked, this, [this, visiblePath](bool on) {
            GX3Document* doc = document();
            if (!doc)
                return;
            beginChange();
            // Only layers where the path resolves are written, so a selected layer without this
            // effect stays untouched. The value is the check box's new state for all of them, not
            // a flip of each layer's own.
            for (GX3Layer* selected : selectedLayers())
                if (KeyValue::valueForKeyPath(selected, visiblePath))
                    doc->setValueWithKeyPathForLayer(on, visiblePath, selected);
            endChange(nullptr);
            // Named after the effect.
            doc->undoManager()->setActionName(GXLayersController::undoActionNameForKeyPath(visiblePath));
        });
        // The row carries an item so that the table can drag it.
        m_effectTableView->setItem(row, 0, new QTableWidgetItem());
        m_effectTableView->setCellWidget(row, 0, cell);
    }
    // A refresh of the same rows keeps the rows chosen.
    for (int row : std::as_const(selectedRows)) {
        if (row < m_effectTableView->rowCount())
            m_effectTableView->selectionModel()->select(m_effectTableView->model()->index(row, 0),
                                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// ---- Strokes

qsizetype GXStyleController::rowOfView(const QWidget* view, const QAbstractItemView* table) const
{
    const auto* strokes = qobject_cast<const QTableWidget*>(table);
    if (!strokes || !view)
        return -1;
    for (int row = 0; row < strokes->rowCount(); ++row)
        for (int column = 0; column < strokes->columnCount(); ++column)
            if (QWidget* cell = strokes->cellWidget(row, column); cell && (cell == view || cell->isAncestorOf(view)))
                return row;
    return -1;
}

// Switches strokes on or off for the selected layers. Senders without tag 101 are ignored, so it
// can be wired to controls that carry other tags. Switching off changes only the flag and keeps
// the stroke list, which therefore returns when strokes are switched on again.
void GXStyleController::strokeControls(QAbstractButton* sender)
{
    GX3Document* doc = document();
    if (!doc || !sender || sender->property("tag").toInt() != 101)
        return;
    // A switch keeps its own state; a check box its checked flag.
    const QVariant state = sender->property("state");
    const bool on = state.isValid() ? state.toInt() != 0 : sender->isChecked();
    beginChange();
    for (GX3Layer* layer : selectedLayers()) {
        GX3StrokeUnit* unit = layer->styleUnit2D()->strokeUnit();
        // A layer switched on without any stroke would draw nothing: it gets
        // its first one through the undoable list setter.
        if (on && unit->countStroke() == 0)
            doc->setValueWithKeyPathForLayer(unit->strokeListAddStrokeDesc(unit->defaultStrokeDescForModIndex(0)),
                                             kStrokeListPath, layer);
        doc->setValueWithKeyPathForLayer(on, kIsStrokePath, layer);
    }
    endChange("Stroke");
    for (GXColorWell* well : {m_shadowColorWell, m_glowColorWell, m_glowTintColorWell})
        well->deactivate();
}

// Appends one and the same stroke to the list of each selected layer and switches strokes on. The
// new lists are all worked out before the change begins, so a failed default stroke ends the
// method with no change open.
void GXStyleController::addStrokeButton()
{
    GX3Document* doc = document();
    GX3StrokeUnit* current = currentStrokeUnit();
    if (!doc || !current)
        return;
    // The default alternates with the number of strokes the first layer has: 0 or 2 strokes ask
    // for default 0, and 1 or 3 ask for default 1.
    const QVariantMap stroke = current->defaultStrokeDescForModIndex(current->countStroke() % 2);
    if (stroke.isEmpty())
        return;
    const QList<GX3Layer*> layers = selectedLayers();
    QList<QVariantList> lists;
    for (GX3Layer* layer : layers)
        lists << layer->styleUnit2D()->strokeUnit()->strokeListAddStrokeDesc(stroke);
    beginChange();
    for (qsizetype i = 0; i < layers.size(); ++i) {
        doc->setValueWithKeyPathForLayer(lists.at(i), kStrokeListPath, layers.at(i));
        doc->setValueWithKeyPathForLayer(true, kIsStrokePath, layers.at(i));
    }
    endChange("ADD_STROKE");
}

// Removes the stroke at the selected row's position from the selected layers. The row comes from
// the first layer's table, and in the others it means the stroke at that position. A layer whose
// list ends up empty also has its stroke flag cleared.
void GXStyleController::deleteStrokeButton()
{
    GX3Document* doc = document();
    // The unit keeps no "none" index: the table's selection says whether a
    // stroke is chosen.
    const QModelIndexList chosen = m_strokeTableView->selectionModel()->selectedRows();
    if (!doc || chosen.isEmpty())
        return;
    const qsizetype index = chosen.first().row();
    const QList<GX3Layer*> layers = selectedLayers();
    QList<QVariantList> lists;
    for (GX3Layer* layer : layers)
        lists << layer->styleUnit2D()->strokeUnit()->strokeListMinusStrokeDescOfNum(index);
    beginChange();
    for (qsizetype i = 0; i < layers.size(); ++i) {
        doc->setValueWithKeyPathForLayer(lists.at(i), kStrokeListPath, layers.at(i));
        if (lists.at(i).isEmpty())
            doc->setValueWithKeyPathForLayer(false, kIsStrokePath, layers.at(i));
    }
    endChange("DELETE_STROKE");
}

// Writes one stroke's width to the selected layers that have a stroke at that row, and switches
// strokes on for them. It does not go through endChange, whose refresh would replace the very cell
// whose slider or field is in use. A negative row, such as a failed rowOfView gives, does nothing.
void GXStyleController::setStrokeWidthForRow(qsizetype row, double width)
{
    GX3Document* doc = document();
    if (!doc || row < 0)
        return;
    // Each layer keeps its own list: only the edited stroke changes, and a
    // layer without that stroke is left alone.
    const double stored = std::max(kMinimumStrokeWidth, width);
    for (GX3Layer* layer : selectedLayers()) {
        if (layer->styleUnit2D()->strokeUnit()->countStroke() <= row)
            continue;
        doc->setValueWithKeyPathForLayer(stored, strokeKeyPath("strokeWidth", row), layer);
        doc->setValueWithKeyPathForLayer(true, kIsStrokePath, layer);
    }
    doc->undoManager()->setActionName(StringAdditions::localizedString(QStringLiteral("CHANGE_STROKE_WIDTH")));
    // The row shows the width as stored, raised to the minimum.
    reloadCellViewForTableView(m_strokeTableView, row);
}

// Shows one row's width and colour anew in its existing cell. The row is checked against both the
// table and the stroke list, as either may have become shorter. The line style button in the
// second column is not touched.
void GXStyleController::reloadCellViewForTableView(QTableWidget* table, qsizetype row)
{
    GX3StrokeUnit* unit = currentStrokeUnit();
    if (!unit || !table || row < 0 || row >= table->rowCount() || row >= unit->countStroke())
        return;
    auto* cell = qobject_cast<GXStrokeTableCellView*>(table->cellWidget(int(row), 0));
    if (!cell)
        return;
    const double width = unit->widthStrokeForIndex(row);
    cell->widthSlider()->setDoubleValue(float(width));
    cell->widthTextField()->setValue(double(float(width)));
    cell->colorWell()->setColor(unit->strokeColorForIndex(row));
}

// Writes one stroke's colour to the selected layers that have that row, switching their strokes on
// as well. Unlike the width, it ends with a full refresh, so the stroke table's cells are replaced
// afterwards.
void GXStyleController::setStrokeColorForRow(qsizetype row, const QColor& color)
{
    GX3Document* doc = document();
    if (!doc || row < 0)
        return;
    beginChange();
    for (GX3Layer* layer : selectedLayers()) {
        if (layer->styleUnit2D()->strokeUnit()->countStroke() <= row)
            continue;
        doc->setValueWithKeyPathForLayer(true, kIsStrokePath, layer);
        doc->setValueWithKeyPathForLayer(QVariant::fromValue(color), strokeKeyPath("strokeColor", row), layer);
    }
    endChange("CHANGE_STROKE_COLOR");
}

// Called for the slider and for the number field of a stroke cell. The control's type says how to
// read the width, and other widgets are ignored. The row is found first, so a control no longer in
// the table changes nothing.
void GXStyleController::tableCellViewStrokeWidthDidChange(QWidget* control, QAbstractItemView* table)
{
    const qsizetype row = rowOfView(control, table);
    if (row < 0)
        return;
    double width = 0.0;
    if (auto* slider = qobject_cast<GXSlider*>(control))
        width = slider->doubleValue();
    else if (auto* field = qobject_cast<GXTextField*>(control))
        width = field->value().toDouble();
    else
        return;
    setStrokeWidthForRow(row, width);
}

void GXStyleController::tableCellViewStrokeColorDidChange(GXColorWell* well, QAbstractItemView* table)
{
    const qsizetype row = rowOfView(well, table);
    if (row >= 0)
        setStrokeColorForRow(row, well->color());
}

// Prepares the shared menu for one row: it ticks the style the stroke has and puts the row in the
// actions' data, where strokeStylePopUpMenu reads it. A null anchor prepares the menu without
// opening it. The menu opens below the anchor's lower left corner.
void GXStyleController::showStrokeStyleMenu(qsizetype row, QWidget* anchor)
{
    GX3StrokeUnit* unit = currentStrokeUnit();
    if (!unit || row < 0 || row >= unit->countStroke())
        return;
    const int style = unit->strokeStyleForIndex(row);
    for (QAction* item : m_strokeStyleMenu->actions()) {
        item->setChecked(item->property("tag").toInt() == style);
        item->setData(qint64(row));
    }
    if (anchor)
        m_strokeStyleMenu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

// Applies the chosen style to the row that showStrokeStyleMenu stored in the action, so that
// method must have run first. Selected layers with too few strokes are skipped, and the others
// have their strokes switched on too.
void GXStyleController::strokeStylePopUpMenu(QAction* item)
{
    GX3Document* doc = document();
    if (!doc || !item)
        return;
    const qsizetype row = item->data().toLongLong();
    const int style = item->property("tag").toInt();
    for (GX3Layer* layer : selectedLayers()) {
        GX3StrokeUnit* unit = layer->styleUnit2D()->strokeUnit();
        if (unit->countStroke() <= row)
            continue;
        doc->setOneValueWithKeyForTarget(true, QStringLiteral("isStroke"), static_cast<QObject*>(unit));
        doc->setStrokeStyleForStrokeIndex(style, row, unit);
    }
    endChange("CHANGE_STROKE_STYLE");
}

// Passes the table's selection on to the current layer's stroke unit, and to no other selected
// layer, then moves the focus to the row's width field. The notifications and the validation also
// run when nothing is selected. Choosing a row is no edit, so the plain validate calls are used
// and not the undo pair.
void GXStyleController::strokeSelectionDidChange()
{
    const QModelIndexList chosen = m_strokeTableView->selectionModel()->selectedRows();
    auto& center = NotificationCenter::defaultCenter();
    if (GX3StrokeUnit* unit = currentStrokeUnit(); unit && !chosen.isEmpty() && chosen.first().row() < unit->countStroke()) {
        const int row = chosen.first().row();
        unit->setSelectedStrokeIndex(quint32(row));
        if (auto* cell = qobject_cast<GXStrokeTableCellView*>(m_strokeTableView->cellWidget(row, 0)))
            cell->widthTextField()->setFocus();
    }
    center.post(GXColorWell::deactivateAllColorWellsNotification, m_strokeTableView->window());
    QObject* windowController = m_selection.windowController ? m_selection.windowController() : nullptr;
    // Observers can filter on the sending object, which is the window controller when there is one
    // and this controller otherwise.
    center.post(kStrokeSelectionDidChange, windowController ? windowController : this);
    if (GX3Document* doc = document()) {
        doc->validateView();
        doc->validateControls();
    }
}

// ---- Shadows and glow

void GXStyleController::writeShadowField(const GXTextField* field, bool isAzimuth, const QList<QObject*>& units)
{
    GX3Document* doc = document();
    if (!doc || units.isEmpty())
        return;
    // The field's number is the unit's: degrees for the direction, stored
    // as a fraction of a turn, points for the distance.
    const double value = field->value().toDouble();
    doc->setOneValueWithKeyForTargets(isAzimuth ? value / 360.0 : value,
                                      isAzimuth ? QStringLiteral("azimuth") : QStringLiteral("offset"), units);
}

// Single handler for the shadow, inner shadow and glow controls. The sender's pointer picks the
// branch, which writes one property to that unit of the selected layers and sets the name of the
// undo step. The distance and direction fields leave the name null and so take the shorter ending
// further down.
void GXStyleController::shadowControls(QObject* sender)
{
    GX3Document* doc = document();
    if (!doc)
        return;
    auto shadows = [](GX3Layer* l) { return l->styleUnit2D()->shadowUnit(); };
    auto innerShadows = [](GX3Layer* l) { return l->styleUnit2D()->innerShadowUnit(); };
    auto glows = [](GX3Layer* l) { return l->styleUnit2D()->glowUnit(); };
    beginChange();
    const char* name = nullptr;
    if (sender == m_shadowColorWell) {
        doc->setOneValueWithKeyForTargets(QVariant::fromValue(m_shadowColorWell->color()), QStringLiteral("color"),
                                          unitsOfSelection<GX3ShadowUnit>(+shadows));
        name = "CHANGE_SHADOW_COLOR";
    } else if (sender == m_glowColorWell) {
        doc->setOneValueWithKeyForTargets(QVariant::fromValue(m_glowColorWell->color()), QStringLiteral("color"),
                                          unitsOfSelection<GX3GlowUnit>(+glows));
        name = "CHANGE_GLOW_COLOR";
    } else if (sender == m_blurShadowTextField) {
        doc->setOneValueWithKeyForTargets(m_blurShadowTextField->value().toDouble(), QStringLiteral("blur"),
                                          unitsOfSelection<GX3ShadowUnit>(+shadows));
        name = "CHANGE_SHADOW_BLUR";
    } else if (sender == m_offSetShadowTextField || sender == m_azimuthShadowTextField) {
        // The pad follows the fields, and the typed number is the unit's
        // value as the field's own: a pad moved in code sends no action.
        m_shadowSlider->setAngleDegree(m_azimuthShadowTextField->value().toDouble());
        m_shadowSlider->setRadius(m_offSetShadowTextField->value().toDouble());
        // Only the field that was edited is written. Layers that differ in the other value keep
        // their own, although the pad now shows both numbers together. The cast holds because the
        // sender was just compared with these two members.
        writeShadowField(static_cast<GXTextField*>(sender), sender == m_azimuthShadowTextField,
                         unitsOfSelection<GX3ShadowUnit>(+shadows));
    } else if (sender == m_offSetInnerShadowTextField || sender == m_azimuthInnerShadowTextField) {
        m_innerShadowSlider->setAngleDegree(m_azimuthInnerShadowTextField->value().toDouble());
        m_innerShadowSlider->setRadius(m_offSetInnerShadowTextField->value().toDouble());
        writeShadowField(static_cast<GXTextField*>(sender), sender == m_azimuthInnerShadowTextField,
                         unitsOfSelection<GX3InnerShadowUnit>(+innerShadows));
    } else if (sender == m_glowBlurTextField) {
        doc->setOneValueWithKeyForTargets(m_glowBlurTextField->value().toDouble(), QStringLiteral("blur"),
                                          unitsOfSelection<GX3GlowUnit>(+glows));
        name = "CHANGE_GLOW_BLUR";
    } else if (sender == m_glowWidthTextField) {
        doc->setOneValueWithKeyForTargets(m_glowWidthTextField->value().toDouble(), QStringLiteral("width"),
                                          unitsOfSelection<GX3GlowUnit>(+glows));
        name = "CHANGE_GLOW_WIDTH";
    } else if (sender == m_glowTintCheckButton) {
        doc->setOneValueWithKeyForTargets(m_glowTintCheckButton->isChecked(), QStringLiteral("isTint"),
                                          unitsOfSelection<GX3GlowUnit>(+glows));
        name = "CHANGE_GLOW_TINT";
    } else if (sender == m_glowTintColorWell) {
        doc->setOneValueWithKeyForTargets(QVariant::fromValue(m_glowTintColorWell->color()), QStringLiteral("tintColor"),
                                          unitsOfSelection<GX3GlowUnit>(+glows));
        name = "CHANGE_GLOW_TINT";
    } else if (sender == m_shadowSlider || sender == m_innerShadowSlider) {
        const bool drop = sender == m_shadowSlider;
        const auto* pad = static_cast<GXStereoSlider*>(sender);
        const QList<QObject*> units = drop ? unitsOfSelection<GX3ShadowUnit>(+shadows)
                                           : unitsOfSelection<GX3InnerShadowUnit>(+innerShadows);
        // A pad carries direction and distance at once, so both are written to the units: a handle
        // at 270 degrees and radius 8 stores 0.75 and 8. Layers that differed in either value
        // become equal.
        doc->setOneValueWithKeyForTargets(pad->angleDegree() / 360.0, QStringLiteral("azimuth"), units);
        doc->setOneValueWithKeyForTargets(pad->radius(), QStringLiteral("offset"), units);
        name = drop ? "CHANGE_SHADOW_OFFSET" : "CHANGE_INNER_SHADOW_OFFSET";
    }
    doc->validateViewAndControlsWithUndo();
    if (!name) {
        // The offset and direction fields refresh nothing else.
        if (sender == m_offSetShadowTextField || sender == m_azimuthShadowTextField)
            doc->undoManager()->setActionName(StringAdditions::localizedString(QStringLiteral("CHANGE_SHADOW_OFFSET")));
        else if (sender == m_offSetInnerShadowTextField || sender == m_azimuthInnerShadowTextField)
            doc->undoManager()->setActionName(
                StringAdditions::localizedString(QStringLiteral("CHANGE_INNER_SHADOW_OFFSET")));
        return;
    }
    doc->undoManager()->setActionName(StringAdditions::localizedString(QLatin1String(name)));
    // The fields show the values written; the rest of the inspector stays as
    // it is: a whole refresh would show the page of the style's shadow state
    // again, taking the Glow page away from the person editing it.
    if (GX3Layer* layer = currentLayer(); layer && layer->styleUnit2D())
        updateEffectValues(layer->styleUnit2D());
}

// ---- Post effects

void GXStyleController::moveEffect(int from, int to)
{
    GX3Document* doc = document();
    GX3Layer* layer = currentLayer();
    if (!doc || !layer)
        return;
    doc->undoMovePostEffectAtIndex(from, to, layer);
    reloadEffectTable();
}

GXEffectsInspectorController* GXStyleController::effectsInspectorController() const
{
    return GXEffectsInspectorController::shared();
}

// Shows the settings of the effect whose button was clicked, or closes them when the pop-over
// declines to show for that button. The effect is found again by its identifier, because the
// button may be older than the latest reorder, and one that no longer exists ends the method.
void GXStyleController::settingsDistortionEffectButton(QObject* sender)
{
    auto* button = qobject_cast<QWidget*>(sender);
    GX3Layer* layer = currentLayer();
    GX3DataProvider2D* provider = layer ? layer->dataProvider2D() : nullptr;
    if (!button || !provider)
        return;
    const QString identifier = button->property("representedObject").toString();
    const qint64 index = provider->indexOfPostEffectWithIdentifier(identifier);
    if (index == GX3DataProvider2D::notFound)
        return;
    GXEffectsInspectorController* popover = effectsInspectorController();
    if (!popover->shouldShowPopoverForSender(button)) {
        popover->close();
        return;
    }
    if (provider->postEffectAtIndex(index).isEmpty())
        return;
    const GXPostEffectSettingsView::Inputs inputs = GXPostEffectSettingsView::inputsOfEffect(provider, index);
    // This controller is passed as the texture target, so the picture wells of the new view call
    // distortionEffectTextureImageView here.
    QWidget* view = GXPostEffectSettingsView::settingsViewForInputKeys(inputs.keys, inputs.attributes, identifier,
                                                                      windowControllerObject(), this);
    // The pop-over is shown before the row is selected, because the selection runs
    // effectSelectionDidChange. Clearing and selecting happen in one step for the same reason: a
    // moment with no row selected would make that method close the pop-over just opened.
    popover->togglePopoverWithViewController(new GXInspectorViewController(view), button, windowControllerObject());
    // The effect's row alone, in one change of the selection.
    m_effectTableView->selectionModel()->setCurrentIndex(m_effectTableView->model()->index(int(index), 0),
                                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Keeps an open settings pop-over on the selected effect. An empty selection closes it. A selected
// effect that is switched off, or whose button the pop-over declines, leaves it as it is.
// Rebuilding the table also changes the selection, and the flag tested first keeps that from
// counting as a choice.
void GXStyleController::effectSelectionDidChange()
{
    if (m_reloadingEffectTable)
        return;
    GXEffectsInspectorController* popover = effectsInspectorController();
    const QModelIndexList rows =
        m_effectTableView->selectionModel() ? m_effectTableView->selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty()) {
        popover->close();
        return;
    }
    const int row = rows.first().row();
    auto* cell = qobject_cast<GXEffectTableCellView*>(m_effectTableView->cellWidget(row, 0));
    GX3Layer* layer = currentLayer();
    GX3DataProvider2D* provider = layer ? layer->dataProvider2D() : nullptr;
    if (!cell || !provider)
        return;
    const QString identifier = provider->postEffectAtIndex(row).value(GX3PostEffectList::key_postEffectId).toString();
    // The visibility is read from the effect's stored parameters and not from the check box.
    // Parameters that cannot be found count as switched off.
    const GXPropertyDict* parameters = provider->parametersForPostEffect(identifier);
    const bool on = parameters && parameters->value(QStringLiteral("Visible")).toBool();
    QAbstractButton* button = cell->settingsButton();
    // An open settings pop-over follows the selection; a closed one stays closed.
    if (identifier.isEmpty() || !on || !popover->isShown() || !popover->shouldShowPopoverForSender(button))
        return;
    const GXPostEffectSettingsView::Inputs inputs = GXPostEffectSettingsView::inputsOfEffect(provider, row);
    QWidget* view = GXPostEffectSettingsView::settingsViewForInputKeys(inputs.keys, inputs.attributes, identifier,
                                                                      windowControllerObject(), this);
    popover->togglePopoverWithViewController(new GXInspectorViewController(view), button, windowControllerObject());
}

// Flips the stored preference for the extra picture controls. If a settings view is open, it is
// rearranged first and the pop-over takes the size that comes back, since the view does not resize
// itself. With none open only the preference changes.
void GXStyleController::toggleExpandControls(QObject* sender)
{
    Q_UNUSED(sender);
    UserDefaults& defaults = GXWorkspace::userDefaults();
    const bool expand = !defaults.boolForKey(GXPostEffectSettingsView::expandControlsKey);
    GXEffectsInspectorController* popover = effectsInspectorController();
    GXInspectorViewController* pane = popover->contentViewController();
    if (auto* content = qobject_cast<GXPopoverContentView*>(pane ? pane->view() : nullptr)) {
        popover->setContentSize(GXPostEffectSettingsView::showExpandControls(content, expand));
    }
    defaults.setBool(expand, GXPostEffectSettingsView::expandControlsKey);
}

// A browser set on this controller comes first, and otherwise the window's shared one is asked
// for. The cast gives null when the window controller is of another class, and the result may be
// null, which the caller tests.
GXTextureBrowser* GXStyleController::textureBrowser() const
{
    if (m_textureBrowser)
        return m_textureBrowser;
    return GXWindowController::sharedTextureBrowserForWindowController(
        qobject_cast<GXWindowController*>(windowControllerObject()));
}

void GXStyleController::distortionEffectTextureImageView(QObject* sender)
{
    auto* well = qobject_cast<QWidget*>(sender);
    if (!well)
        return;
    GXTextureBrowser* browser = textureBrowser();
    if (!browser) {
        qCInfo(lcStyleInspector) << "No texture browser is installed; nothing shown";
        return;
    }
    // The right end of the well, a little up and to the left.
    const QPoint at = well->mapToGlobal(QPoint(well->width(), 0)) + QPoint(-20, -10);
    browser->showTexturesOfKind(GXTextureBrowser::distortionEffectTextureMaps, at, windowControllerObject(),
                                         well);
}

// The selection is tested here so that the button does nothing when no effect row is selected, and
// removeEffects is not called at all.
void GXStyleController::deleteDistortionEffectButtonAction()
{
    if (m_effectTableView->selectionModel() && m_effectTableView->selectionModel()->hasSelection())
        m_postEffectCommands->removeEffects();
}

// Serves two kinds of sender, told apart by tag. Tags 1 to 4 are settings buttons and show their
// effect's pop-over. Tags from 101 up are switches, where 100 is subtracted to get the button's
// number: switch 103, when off, closes the pop-over if that is showing effect 3.
void GXStyleController::popoverEffectsInspectorButton(QObject* sender)
{
    auto* button = qobject_cast<QWidget*>(sender);
    const int tag = GXCommandsRouter::tagOf(sender);
    GXEffectsInspectorController* popover = effectsInspectorController();
    static const QString identifiers[] = {GXEffectsInspectorController::shadowIdentifier,
                                          GXEffectsInspectorController::glowIdentifier,
                                          GXEffectsInspectorController::innerShadowIdentifier,
                                          GXEffectsInspectorController::strokeIdentifier};
    if (tag >= 1 && tag <= 4) {
        popover->showPopoverWithIdentifier(identifiers[tag - 1], button, windowControllerObject());
    } else if (tag >= 101) {
        auto* check = qobject_cast<QAbstractButton*>(sender);
        // A check box or other button is judged by its checked flag, and a sender that is no
        // QAbstractButton by its "state" property, where 0 is off.
        const bool off = check ? !check->isChecked() : sender->property("state").toInt() == 0;
        if (off && tag - 100 == popover->visibleTag())
            popover->close();
    }
}

// ---- Mask

void GXStyleController::toggleMask()
{
    // Several layers enable the mask controls only when every one is masked.
    const QList<GX3Layer*> layers = selectedLayers();
    // all_of is true for an empty list, so the emptiness test is needed to keep the controls
    // disabled when no layer is selected. With three layers of which two are masked, the controls
    // are disabled as well.
    const bool masked = !layers.isEmpty() && std::all_of(layers.cbegin(), layers.cend(), [](GX3Layer* layer) {
        return layer->styleUnit2D()->maskUnit()->isMask();
    });
    for (QWidget* control : std::as_const(m_maskControls))
        control->setEnabled(masked);
}
