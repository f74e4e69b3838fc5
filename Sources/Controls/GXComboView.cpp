/*
 * Stacks sections from top to bottom, a header above a scrolling pane, with a blank view filling
 * the rest. addCollectionView appends a Section, and m_visibleIndex names the open one. A click or
 * key goes to setVisibleViewIndex, which marks the headers, stores the index and then calls
 * layoutCollectionWithAnimation, where the frames are worked out. Unless the view is being
 * destroyed, still and animated layouts both end in finishLayout, which hides closed panes and
 * posts the finish notification. animateViews and toggleViews stand apart: they swap one view for
 * another inside a given container.
 */
#include "Sources/Controls/GXComboView.h"

#include "Platform/Foundation/Binding.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Controls/ControlsLogging.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXComboControlView.h"
#include "Sources/Controls/GXSharpButton.h"
#include "Sources/Controls/GXSwitchButton.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Controls/GXVisualEffectView.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QIcon>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPixmap>
#include <QMouseEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {

const QString kSelectionDidChange = QStringLiteral("GXComboViewItemSelectionDidChange");
const QString kAnimationDidFinish = QStringLiteral("GXAnimationDidFinish");
const QString kContentPanelColor = QStringLiteral("contentPanelBackgroundColor");

// The switches that show an on/off flag of the selected layers.
QString switchKeyPath(const QString& identifier)
{
    static const QHash<QString, QString> paths{
        {QStringLiteral("FILL"), QStringLiteral("selectedLayersController.selection.styleUnit2D.isFill")},
        {QStringLiteral("STROKE"), QStringLiteral("selectedLayersController.selection.styleUnit2D.strokeUnit.isStroke")},
        {QStringLiteral("MASK"), QStringLiteral("selectedLayersController.selection.styleUnit2D.maskUnit.isMask")},
        {QStringLiteral("MASK-3D"), QStringLiteral("selectedLayersController.selection.styleUnit3D.maskUnit.isMask")},
    };
    // Other identifiers give an empty path, which makeHeader takes as "no binding". The match is
    // exact, case included.
    return paths.value(identifier);
}

// Sends a section action ("fillMode:") to its target by name, with the
// sender as the one argument when the method takes one; a target without
// the method is passed over, as the platform's responds-to test does.
void sendAction(QObject* target, const QByteArray& action, QObject* sender)
{
    if (!target || action.isEmpty())
        return;
    QByteArray name = action;
    if (name.endsWith(':'))
        name.chop(1);
    const QMetaObject* meta = target->metaObject();
    // "fillMode:" is looked up as "fillMode(QObject*)" first and as "fillMode()" second. The
    // lookup goes through the meta-object, so the target has to declare the method as a slot or
    // invokable.
    if (const int index = meta->indexOfMethod(name + "(QObject*)"); index >= 0)
        meta->method(index).invoke(target, Qt::DirectConnection, Q_ARG(QObject*, sender));
    else if (const int bare = meta->indexOfMethod(name + "()"); bare >= 0)
        meta->method(bare).invoke(target, Qt::DirectConnection);
}

// At a scale of 2 this gives 1 point, at a scale of 1 it gives 2. The lower bound of 1 keeps the
// line from growing wider than 2 points.
double separatorWidth(const QWidget* widget)
{
    // Two device pixels: a hairline that stays visible at every scale.
    return 2.0 / std::max(1.0, widget->devicePixelRatioF());
}

// Adding a half before the cut rounds to the nearest millisecond, so 0.2504 s becomes 250.
int animationMilliseconds() { return int(GXEnvironment::defaultAnimationDuration() * 1000.0 + 0.5); }

void animateGeometry(QParallelAnimationGroup* group, QWidget* widget, const QRect& frame)
{
    if (widget->geometry() == frame)
        return;
    // With no start value set, the move begins at the geometry the widget has when the group
    // starts.
    auto* animation = new QPropertyAnimation(widget, "geometry", group);
    animation->setDuration(animationMilliseconds());
    animation->setEndValue(frame);
    group->addAnimation(animation);
}

// Fades the widget to `end` within the group; `start` < 0 fades from where it is.
void animateOpacity(QParallelAnimationGroup* group, QWidget* widget, double start, double end)
{
    // A widget holds one graphics effect and deletes the old one when given another, so an
    // existing effect is reused to keep animations that point at it alive.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    if (start >= 0)
        effect->setOpacity(start);
    auto* animation = new QPropertyAnimation(effect, "opacity", group);
    animation->setDuration(animationMilliseconds());
    animation->setEndValue(end);
    group->addAnimation(animation);
}

} // namespace

// Looks up a section's part by its string key. "collectionView" and "containerView" both give the
// scroll area, not the pane inside it. A part that is absent or already deleted gives an invalid
// value, the same as an unknown key.
QVariant GXComboView::Section::value(const QString& key) const
{
    auto object = [](QObject* o) { return o ? QVariant::fromValue(o) : QVariant(); };
    if (key == QLatin1String("collectionView") || key == QLatin1String("containerView"))
        return object(containerView.data());
    if (key == QLatin1String("collectionViewRect"))
        return collectionViewRect;
    if (key == QLatin1String("controlView"))
        return object(controlView.data());
    if (key == QLatin1String("controlViewContainer"))
        return object(controlViewContainer.data());
    if (key == QLatin1String("controlCheckButton"))
        return object(controlCheckButton.data());
    if (key == QLatin1String("title"))
        return title;
    if (key == QLatin1String("identifier"))
        return identifier;
    return {};
}

GXComboView::GXComboView(QWidget* parent) : QWidget(parent)
{
    // The size is a placeholder; each layout stretches this view over the space below the last
    // section.
    m_blankView = new GXBackgroundView(this);
    m_blankView->setGeometry(0, 0, 32, 32);
    if (!GXWorkspace::isTintedWindowColor())
        m_blankView->setColorName(kContentPanelColor);
    m_blankView->setDrawTopLine(true);
    m_blankView->setSeparatorWidth(separatorWidth(this));
    m_blankView->setSeparatorColorName(QStringLiteral("sharpSeparatorColor"));
}

GXComboView::~GXComboView()
{
    // A layout still moving ends silently: nobody waits for a closing view.
    if (m_layoutAnimation) {
        // The disconnect has to come first: stop() emits stateChanged, and its handler would run
        // finishLayout and post the notification.
        m_layoutAnimation->disconnect(this);
        m_layoutAnimation->stop();
    }
}

void GXComboView::removeBindings()
{
    // The guarded pointers turn null when a binding has already gone, and deleting null does
    // nothing.
    for (const QPointer<QObject>& binding : m_switchBindings)
        delete binding.data();
    m_switchBindings.clear();
}

// Falls back to the window when no controller is set. The result is the sender of the finish
// notifications, so observers that filter by sender depend on it.
QObject* GXComboView::windowController() const
{
    if (m_windowController)
        return m_windowController;
    return window();
}

void GXComboView::addComboViewItem(const GXComboViewItem* item)
{
    if (!item)
        return;
    addCollectionView(item->view(), item->plainView(), item->title(), item->identifier(), item->hasCheckButton(),
                      item->hasEffectPreview(), item->action(), item->target());
}

// Builds a section and appends it, then lays everything out without animation. A plain view gets
// no header, so it cannot be opened by click or key, just by index. The pane is moved into a
// scroll area but stays its owner's: clearCollection hands it back.
void GXComboView::addCollectionView(QWidget* view, bool isPlainView, const QString& title,
                                    const QString& identifier, bool checkButton, bool effectPreview,
                                    const QByteArray& action, QObject* target)
{
    if (!view) {
        qCWarning(lcControls) << "inspector section" << identifier << "has no content view";
        return;
    }
    // Taken before the append, so it equals the section's place in m_sections. The header carries
    // it as its tag, and clicks use that tag as the index to open.
    const qint64 index = qint64(m_sections.size());
    const bool tinted = GXWorkspace::isTintedWindowColor();
    // A pane whose vertical policy can expand takes the free height when open; others keep their
    // natural height.
    const bool heightSizable = (int(view->sizePolicy().verticalPolicy()) & int(QSizePolicy::ExpandFlag)) != 0;

    Section section;
    section.title = title;
    section.identifier = identifier;
    section.heightSizable = heightSizable;

    if (!isPlainView) {
        QWidget* container = nullptr;
        if (tinted) {
            container = new GXVisualEffectView(this, GXVisualEffectView::Fill::TitleBar);
            // This backdrop holds the header: its switch and "Preset" button
            // take clicks, and the rest goes on to the accordion.
            container->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        } else {
            auto* background = new GXBackgroundView(this);
            background->setColorName(kContentPanelColor);
            container = background;
        }
        container->setGeometry(0, 0, width(), int(headerHeight));
        GXComboControlView* header = makeHeader(identifier, title, checkButton, effectPreview, action, target);
        header->setParent(container);
        header->setTag(index);
        header->setGeometry(0, 0, width(), int(headerHeight));
        // The first header has no line above it, as it touches the view's top edge.
        if (!m_sections.empty()) {
            header->setDrawTopLine(true);
            header->setSeparatorWidth(separatorWidth(this));
            header->setSeparatorColorName(QStringLiteral("sharpSeparatorColor"));
        }
        // The tag is read when the key is pressed, not when the connection is made. The header is
        // the sender, so the connection ends with it.
        connect(header, &GXComboControlView::activated, this,
                [this, header] { setVisibleViewIndex(quint64(header->tag()), true); });
        section.controlView = header;
        section.controlViewContainer = container;
        section.controlCheckButton = header->switchButton();
        container->show();
        container->raise();
    }

    // The natural height: the pane's own when it was given one, else what it asks for.
    const int naturalHeight = view->testAttribute(Qt::WA_Resized) ? view->height() : view->sizeHint().height();
    // Clamped because a plain widget without a layout reports a size hint of -1. The stored height
    // is what later layouts go by for panes that do not stretch.
    section.collectionViewRect = QRectF(0, 0, width(), std::max(0, naturalHeight));
    if (auto* background = qobject_cast<GXBackgroundView*>(view)) {
        if (!tinted)
            background->setColorName(kContentPanelColor);
        background->setTag(index);
    }
    // Sizing the pane first matters: a scroll area resizes a widget that was never given a size to
    // its size hint.
    view->resize(width(), std::max(0, naturalHeight));

    // Read before setWidget(), which makes the scroll area's viewport the parent.
    section.paneHome = view->parentWidget();
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(view);
    view->show();
    scroll->setGeometry(0, 0, width(), std::max(0, naturalHeight));
    scroll->show();
    // Panes lie below the headers, so a pane that slides during an animation passes behind them.
    scroll->lower();
    section.containerView = scroll;

    m_sections.push_back(std::move(section));
    // If the new section has a header and is not the visible one, this call also hides its pane
    // again.
    layoutCollectionWithAnimation(false);
}

namespace {

// These object names are how changeEvent finds the title and the button again, so makeHeader must
// keep setting them.
constexpr const char* kComboHeaderTitleName = "comboHeaderTitle";
constexpr const char* kComboHeaderPresetName = "comboHeaderPreset";

// The header's title and the "Preset" button's arrow take the text colour of
// the appearance, when they are made and again when the appearance changes.
void colourHeaderTitle(QLineEdit& label)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::Text, ColorAdditions::sharpAlternateTextColor());
    palette.setColor(QPalette::Base, Qt::transparent);
    label.setPalette(palette);
}

void colourPresetArrow(QAbstractButton& preset)
{
    const QImage arrow = GXWorkspace::templateImageNamed(QStringLiteral("rightFacedArrow"),
                                                         ColorAdditions::sharpAlternateTextColor())
                             .toQImage();
    // Without a picture the button keeps the icon it has.
    if (!arrow.isNull())
        preset.setIcon(QIcon(QPixmap::fromImage(arrow)));
}

} // namespace

void GXComboView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange && event->type() != QEvent::ApplicationPaletteChange)
        return;
    // Plain sections have no header and are skipped. The lookup by name leaves other text fields
    // and buttons in the header untouched.
    for (const Section& section : m_sections) {
        if (!section.controlView)
            continue;
        for (QLineEdit* title : section.controlView->findChildren<QLineEdit*>(QLatin1String(kComboHeaderTitleName)))
            colourHeaderTitle(*title);
        for (QAbstractButton* preset :
             section.controlView->findChildren<QAbstractButton*>(QLatin1String(kComboHeaderPresetName)))
            colourPresetArrow(*preset);
    }
}

// Makes a header with its title and, on request, a switch and a "Preset" button. It is returned
// without a parent, and the caller has to put it in a container. The highlight mode is copied
// here, at creation.
GXComboControlView* GXComboView::makeHeader(const QString& identifier, const QString& title, bool checkButton,
                                            bool effectPreview, const QByteArray& action, QObject* target)
{
    auto* header = new GXComboControlView();
    header->resize(width(), int(headerHeight));
    header->setInnerHighlightMode(m_innerHighlightMode);

    auto* label = new GXUITextField(header);
    label->setObjectName(QLatin1String(kComboHeaderTitleName));
    label->setText(title);
    label->setFont(GXEnvironment::defaultBoldFontWithSize(13));
    label->setReadOnly(true);
    label->setFrame(false);
    label->setFocusPolicy(Qt::NoFocus);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    colourHeaderTitle(*label);
    // (10, 9) in the header's y-up figure; sized to fit its text.
    const int labelWidth = label->fontMetrics().horizontalAdvance(title) + 8;
    const int labelHeight = std::max(16, label->fontMetrics().height() + 2);
    // Turns the y-up figure into Qt's y-down one. With a font height of 15 the label is 17 high,
    // and its lower edge sits 9 above the header's.
    label->setGeometry(10, int(headerHeight) - 9 - labelHeight, labelWidth, labelHeight);

    if (checkButton) {
        auto* toggle = new GXSwitchButton();
        // 43 wide at 49 from the right edge leaves a margin of 6. The header repeats the 49 when
        // it is resized.
        toggle->setGeometry(header->width() - 49, int(headerHeight) - 5 - 24, 43, 24);
        QAbstractButton* proxy = toggle->proxyControl();
        ControlAdditions::setTag(proxy, 101);
        if (target && !action.isEmpty()) {
            QPointer<QObject> receiver(target);
            // The target is the connection's context, so the connection ends when the target is
            // destroyed. The action receives the proxy, which carries tag 101, and not the switch
            // itself.
            connect(toggle, &GXSwitchButton::action, target,
                    [receiver, action, proxy] { sendAction(receiver, action, proxy); });
        }
        const QString keyPath = switchKeyPath(identifier);
        // The controller is read from the target's property by name. Without it, or without a key
        // path, the switch still sends its action but is bound to no layer flag.
        QObject* controller = target ? target->property("windowController").value<QObject*>() : nullptr;
        if (!keyPath.isEmpty() && controller)
            m_switchBindings.emplace_back(new Binding(proxy, "value", controller, keyPath));
        header->addSwitchButton(toggle);
    }

    if (effectPreview) {
        auto* preset = new GXSharpButton(ControlSkin::localized(QStringLiteral("Preset")), nullptr);
        preset->setObjectName(QLatin1String(kComboHeaderPresetName));
        ControlAdditions::setTag(preset, 102);
        ControlAdditions::setRepresentedObject(preset, identifier);
        colourPresetArrow(*preset);
        // The text width plus 38, capped at 128: a text of 45 gives 83, one of 100 gives 128
        // instead of 138.
        const double presetWidth = std::min(preset->fontMetrics().horizontalAdvance(preset->text()) + 38.0, 128.0);
        const QRectF frame = ControlSkin::centerScanRect(
            QRectF(header->width() - presetWidth - 13, headerHeight - 3.5 - 25, presetWidth, 25),
            devicePixelRatioF());
        preset->setGeometry(frame.toAlignedRect());
        // Without a target the click comes to this view's own popUpImageViewAction. If the target
        // is destroyed later, the guarded pointer is null and sendAction returns.
        QPointer<QObject> receiver(target ? target : this);
        connect(preset, &QAbstractButton::clicked, this,
                [receiver, preset] { sendAction(receiver, "popUpImageViewAction:", preset); });
        header->addEffectPreviewButton(preset);
    }
    return header;
}

void GXComboView::clearCollection()
{
    for (Section& section : m_sections) {
        // The header, its title and its buttons are children of the container and go with it.
        delete section.controlViewContainer.data();
        if (section.containerView) {
            // The pane belongs to its owner, not to the accordion: it goes
            // back where it came from before the wrapper goes.
            if (QWidget* pane = section.containerView->takeWidget()) {
                pane->hide();
                // Without this step the pane would be deleted together with the scroll area, which
                // owns the widget it holds.
                pane->setParent(section.paneHome);
            }
            delete section.containerView.data();
        }
    }
    // m_visibleIndex is kept, so a refilled accordion opens at the same position. The layout that
    // follows gives the blank view the full height.
    m_sections.clear();
    layoutCollectionWithAnimation(false);
}

void GXComboView::setVisibleIndex(quint64 index)
{
    // Observers hear of real changes only; opening the section that is already open emits nothing
    // here.
    if (m_visibleIndex == index)
        return;
    m_visibleIndex = index;
    emit visibleIndexChanged(index);
}

// Opens one section. The order counts: the headers are closed first, the index is stored before
// the layout that reads it, and observers are told last. An index past the end closes the sections
// that have a header and posts no selection change.
void GXComboView::setVisibleViewIndex(quint64 index, bool animated)
{
    // An observer that throws must not take the inspector down with it: the
    // rest of the opening is dropped, as the platform's guard does.
    try {
        for (Section& section : m_sections)
            if (section.controlView)
                section.controlView->setState(0);
        setVisibleIndex(index);
        if (index < m_sections.size() && m_sections[index].controlView)
            m_sections[index].controlView->setState(1);
        layoutCollectionWithAnimation(animated);
        // With animation this is posted when the movement has just begun; its end is told by
        // "GXAnimationDidFinish".
        if (index < m_sections.size())
            NotificationCenter::defaultCenter().post(kSelectionDidChange, this,
                                                     {{QStringLiteral("identifier"), m_sections[index].identifier}});
    } catch (...) {
        qCWarning(lcControls) << "opening an inspector section failed";
    }
}

QStringList GXComboView::visibleIdentifiers() const
{
    if (m_visibleIndex >= m_sections.size())
        return {};
    return {m_sections[m_visibleIndex].identifier};
}

qint64 GXComboView::indexOfViewItemWithIdentifier(const QString& identifier) const
{
    // With duplicate identifiers the first section wins, and the lookups built on this method
    // follow it.
    for (size_t i = 0; i < m_sections.size(); ++i)
        if (m_sections[i].identifier == identifier)
            return qint64(i);
    return -1;
}

QVariant GXComboView::itemWithIdentifier(const QString& identifier, const QString& key) const
{
    const qint64 index = indexOfViewItemWithIdentifier(identifier);
    return index < 0 ? QVariant() : m_sections[size_t(index)].value(key);
}

GXSwitchButton* GXComboView::controlCheckButtonForViewIdentifier(const QString& identifier) const
{
    const qint64 index = indexOfViewItemWithIdentifier(identifier);
    return index < 0 ? nullptr : m_sections[size_t(index)].controlCheckButton.data();
}

// The pointer leads into the vector, so adding or clearing sections makes it invalid. An index
// past the end gives null.
const GXComboView::Section* GXComboView::collectionItemAtIndex(quint64 index) const
{
    return index < m_sections.size() ? &m_sections[index] : nullptr;
}

GXComboControlView* GXComboView::controlViewAtPoint(const QPointF& point) const
{
    // Tests the containers' current frames, so during an animation a click meets the header where
    // it is at that moment.
    for (const Section& section : m_sections)
        if (section.controlViewContainer && section.controlViewContainer->geometry().contains(point.toPoint()))
            return section.controlView;
    return nullptr;
}

// Walks the sections with a running y and places header, pane and finally the blank view. Suppose
// headers of 30, three sections and the second open at 200: the headers land at 0, 30 and 260, and
// the blank view starts at 290. Without animation the frames are set at once; otherwise they
// become the end values of one parallel group.
void GXComboView::layoutCollectionWithAnimation(bool animated)
{
    // A layout that starts while another still moves takes over from it; the
    // one it replaces still ends as every layout does.
    if (m_layoutAnimation) {
        QAbstractAnimation* running = m_layoutAnimation;
        // Cleared before stop(), whose handler runs finishLayout and posts to observers; a layout
        // they start must not find this group again. Stopping also has to precede the new fades,
        // because finishLayout removes the effects from the panes.
        m_layoutAnimation = nullptr;
        running->stop();
        running->deleteLater();
    }

    const int fullHeight = height();
    // Counts just the sections that have a header, as plain ones take no header height.
    const int headerTotal = int(headerHeight) * int(std::count_if(m_sections.begin(), m_sections.end(),
                                                                  [](const Section& s) { return s.controlView; }));
    const int fullWidth = width();
    auto* group = animated ? new QParallelAnimationGroup(this) : nullptr;
    std::vector<QPointer<QScrollArea>> toHide;

    // Qt's y grows downwards: the top of the figure is y = 0.
    int y = 0;
    for (size_t i = 0; i < m_sections.size(); ++i) {
        Section& section = m_sections[i];
        QScrollArea* scroll = section.containerView;
        if (!scroll)
            continue;
        int sectionHeight = 0;
        if (i == m_visibleIndex) {
            // Asked before show(), so a pane that is already open does not fade in again.
            // isHidden() also works while the window itself is not on screen.
            if (group && scroll->isHidden())
                animateOpacity(group, scroll, 0.0, 1.0);
            scroll->show();
            // Suppose headers of 30, three sections and a view 600 high: a stretching pane asks
            // for 600 - 90 = 510, a fixed one for its natural height. Both are then cut to
            // maximumSectionHeight and to the room beside the headers, and never fall below zero.
            double natural = section.heightSizable ? fullHeight - headerHeight * double(m_sections.size())
                                                   : section.collectionViewRect.height();
            natural = std::min(natural, maximumSectionHeight);
            if (headerTotal + natural > fullHeight)
                natural = fullHeight - headerTotal;
            sectionHeight = std::max(0, int(natural));
            // Removes the hover colour, which updateControls no longer touches once the header's
            // state is 1.
            if (section.controlView)
                section.controlView->setBackgroundColor(QColor());
            QWidget* pane = scroll->widget();
            if (pane) {
                const int paneHeight = section.heightSizable ? sectionHeight
                                                             : int(section.collectionViewRect.height());
                const bool scrolls = paneHeight > sectionHeight;
                // A pane taller than its section gives up the scroll bar's width. At a width of
                // 300 with a bar of 12 it gets 288; as horizontal scrolling is off, anything under
                // the bar could not be reached.
                const int barWidth = scrolls ? scroll->verticalScrollBar()->sizeHint().width() : 0;
                pane->resize(std::max(0, fullWidth - barWidth), paneHeight);
            }
        } else if (!scroll->isHidden() && section.controlView) {
            // Hiding waits for finishLayout so that the fade can be seen. Plain panes are not
            // collected here and stay shown.
            toHide.push_back(scroll);
            if (group)
                animateOpacity(group, scroll, -1.0, 0.0);
        }

        if (section.controlViewContainer) {
            const QRect headerFrame(0, y, fullWidth, int(headerHeight));
            if (group)
                animateGeometry(group, section.controlViewContainer, headerFrame);
            else
                section.controlViewContainer->setGeometry(headerFrame);
            // The container does not lay out its child, so the header is resized by hand; its
            // resizeEvent then moves the buttons.
            if (section.controlView)
                section.controlView->resize(fullWidth, int(headerHeight));
            y += int(headerHeight);
        }
        const bool plainClosed = !section.controlView && i != m_visibleIndex;
        const QRect frame(0, y, fullWidth, plainClosed ? scroll->height() : sectionHeight);
        // The open pane moves to its full new frame. A closing one keeps its height and just
        // slides along while it fades, so its content is not squeezed.
        if (group && i == m_visibleIndex)
            animateGeometry(group, scroll, frame);
        else if (group)
            animateGeometry(group, scroll, QRect(frame.topLeft(), QSize(fullWidth, scroll->height())));
        else
            scroll->setGeometry(frame);
        y += sectionHeight;
        // An open pane starts from its top after each layout, a resize included.
        if (i == m_visibleIndex)
            scroll->verticalScrollBar()->setValue(0);
    }

    const QRect blankFrame(0, y, fullWidth, std::max(0, fullHeight - y));
    if (group)
        animateGeometry(group, m_blankView, blankFrame);
    else
        m_blankView->setGeometry(blankFrame);
    m_blankView->show();

    if (!group) {
        // A still layout posts the finish notification too, before this method returns.
        finishLayout(toHide);
        return;
    }
    // Stored before start(), so that a group that ends at once still finds and clears it.
    m_layoutAnimation = group;
    // Runs at the natural end. The comparison keeps a late signal from clearing a newer group.
    connect(group, &QAbstractAnimation::finished, this, [this, group, toHide] {
        if (m_layoutAnimation == group)
            m_layoutAnimation = nullptr;
        group->deleteLater();
        finishLayout(toHide);
    });
    // stop() before the end does not emit finished(), so this handler covers that case. Stopped at
    // 100 of 250 ms it finishes the layout; at the natural end 250 is not below 250, and the work
    // is left to the handler above, so finishLayout runs once.
    connect(group, &QAbstractAnimation::stateChanged, this,
            [this, group, toHide](QAbstractAnimation::State now, QAbstractAnimation::State) {
                // Stopped by a newer layout before its end.
                if (now == QAbstractAnimation::Stopped && group->currentTime() < group->totalDuration())
                    finishLayout(toHide);
            });
    group->start();
}

// Runs once the frames are settled or a newer layout takes over. The list holds guarded pointers,
// as panes may be deleted while the fade runs.
void GXComboView::finishLayout(const std::vector<QPointer<QScrollArea>>& hidden)
{
    // The fades are over: every pane is drawn plainly again.
    for (const Section& section : m_sections)
        if (section.containerView && section.containerView->graphicsEffect())
            section.containerView->setGraphicsEffect(nullptr);
    for (const QPointer<QScrollArea>& scroll : hidden) {
        if (!scroll)
            continue;
        // A section opened again meanwhile stays.
        bool open = m_visibleIndex < m_sections.size() && m_sections[m_visibleIndex].containerView == scroll;
        if (!open)
            scroll->hide();
    }
    // Posted last, when the closed panes are already hidden, so observers see the final
    // arrangement.
    NotificationCenter::defaultCenter().post(kAnimationDidFinish, windowController());
}

// Works out the height wanted if the given sections were open, without moving anything. Indexes
// past the end are skipped.
QRectF GXComboView::calculateDimensionWithIndexSet(const QSet<quint64>& indexes) const
{
    double total = 0;
    for (const Section& section : m_sections)
        if (section.controlView)
            total += headerHeight;
    for (quint64 index : indexes) {
        if (index >= m_sections.size())
            continue;
        // Suppose a height of 600, three headers of 30 and an open section of 200: another section
        // of 100 has 600 - 90 - 200 = 310 of room, so the total is 90 + 310 = 400. For the open
        // section itself nothing is taken off, and the total is 600.
        double room = height() - headerHeight * double(m_sections.size());
        if (m_visibleIndex < m_sections.size() && m_visibleIndex != index)
            room -= m_sections[m_visibleIndex].collectionViewRect.height();
        total += std::max(m_sections[index].collectionViewRect.height(), room);
    }
    return QRectF(0, 0, width(), total);
}

QSizeF GXComboView::controlViewSize() const
{
    return QSizeF(parentWidget() ? parentWidget()->width() : width(), headerHeight);
}

void GXComboView::setInnerHighlightMode(bool inner)
{
    // Headers copy the mode when they are made, so set it before adding sections.
    m_innerHighlightMode = inner;
    update();
}

// Cross-fades from source to destination inside the container. With no source given, the
// container's last direct child is taken. Nothing happens if either view is missing or both are
// the same.
void GXComboView::animateViews(QWidget* container, QWidget* source, QWidget* destination)
{
    if (!container)
        return;
    if (!source) {
        const QList<QWidget*> children = container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        source = children.isEmpty() ? nullptr : children.last();
    }
    if (!source || !destination || source == destination)
        return;
    m_animating = true;
    // Must come after the source is looked up, or the destination would itself be the last child.
    destination->setParent(container);
    destination->setGeometry(container->rect());
    auto* group = new QParallelAnimationGroup(this);
    // The opacity is set to 0 before show(), so the new view does not flash up at full strength.
    animateOpacity(group, destination, 0.0, 1.0);
    animateOpacity(group, source, 1.0, 0.0);
    destination->show();
    // Either view may be deleted during the fade, hence the guarded pointers.
    QPointer<QWidget> oldView(source);
    QPointer<QWidget> newView(destination);
    connect(group, &QAbstractAnimation::finished, this, [this, group, oldView, newView] {
        m_animating = false;
        if (oldView) {
            oldView->hide();
            // The old view ends without a parent, so the caller has to keep hold of it to reuse or
            // delete it.
            oldView->setParent(nullptr);
            oldView->setGraphicsEffect(nullptr);
        }
        if (newView)
            newView->setGraphicsEffect(nullptr);
        group->deleteLater();
        NotificationCenter::defaultCenter().post(kAnimationDidFinish, windowController());
    });
    group->start();
}

// The same swap at once, with no notification. Unlike animateViews it also works on an empty
// container, where the destination is simply put in.
void GXComboView::toggleViews(QWidget* container, QWidget* source, QWidget* destination)
{
    if (!container)
        return;
    if (!source) {
        const QList<QWidget*> children = container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        source = children.isEmpty() ? nullptr : children.last();
    }
    if (!destination || source == destination)
        return;
    if (source) {
        source->hide();
        source->setParent(nullptr);
    }
    destination->setParent(container);
    destination->setGeometry(container->rect());
    // Drops an effect left from an earlier fade, which could keep the view transparent.
    destination->setGraphicsEffect(nullptr);
    destination->show();
}

// Receives "Preset" clicks from sections without a target and writes a debug line.
void GXComboView::popUpImageViewAction(QObject*) { qCDebug(lcControls) << "preset"; }

void GXComboView::mousePressEvent(QMouseEvent* event)
{
    // Qt keeps the mouse with the accordion until the release (an implicit
    // grab), which stands for the platform's tracking loop.
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void GXComboView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The header under the mouse when the button comes up opens; clicking
    // the open one opens it again, and nothing closes every section.
    if (GXComboControlView* header = controlViewAtPoint(event->position()))
        setVisibleViewIndex(quint64(header->tag()), true);
}

void GXComboView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Not animated, as a running animation would still aim at frames for the old size; this layout
    // stops it and takes its place.
    layoutCollectionWithAnimation(false);
}
