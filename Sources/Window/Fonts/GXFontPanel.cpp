/*
 * Runs a font chooser window with lists of collections, families and typefaces, a size box, a
 * preview and room for an accessory widget. A user's choice refills the lists that depend on it.
 * Choosing a family, typeface or size also goes through userChanged(), which records the kind of
 * change, applies it to the panel's own font and notifies the font manager. In the other
 * direction, setPanelFont() moves the highlights to match a given font without reporting a change.
 * The two directions are kept apart by m_updating and by signal blockers around programmatic list
 * edits, so code that touches the lists must keep those guards.
 */
#include "Sources/Window/Fonts/GXFontPanel.h"

#include "Platform/Text/FontCollection.h"
#include "Platform/Text/FontManager.h"

#include <QDoubleSpinBox>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

QListWidget* makeList(QWidget* parent, const QString& name)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

// A list can keep a current item that is no longer selected, so both are checked. The result is
// empty when nothing is highlighted, which callers treat as "no choice".
QString currentText(const QListWidget* list)
{
    const QListWidgetItem* item = list->currentItem();
    return item && item->isSelected() ? item->text() : QString();
}

// Selects the row with a text without sending selection signals; false when
// the list has no such row.
bool selectRow(QListWidget* list, const QString& text)
{
    const QSignalBlocker blocker(list);
    // Together the two flags demand an exact match of the whole text: "Arial" finds neither "Arial
    // Black" nor "arial".
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (found.isEmpty()) {
        // Selection and current item are separate states, so both are reset; otherwise keyboard
        // navigation would continue from a stale row.
        list->clearSelection();
        list->setCurrentItem(nullptr);
        return false;
    }
    list->setCurrentItem(found.front());
    found.front()->setSelected(true);
    list->scrollToItem(found.front());
    return true;
}

QStringList texts(const QListWidget* list)
{
    QStringList result;
    for (int row = 0; row < list->count(); ++row)
        result.append(list->item(row)->text());
    return result;
}

} // namespace

GXFontPanel* GXFontPanel::sharedFontPanel()
{
    // Gives null when the shared panel is of another class, so callers must check the result.
    return dynamic_cast<GXFontPanel*>(FontPanel::sharedFontPanel());
}

QString GXFontPanel::allFontsCollectionName()
{
    return tr("All Fonts");
}

GXFontPanel::GXFontPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool)
{
    setWindowTitle(tr("Fonts"));
    setObjectName(QStringLiteral("FontPanel"));
    buildInterface();
}

GXFontPanel::~GXFontPanel()
{
    // The accessory belongs to whoever put it here.
    if (m_accessoryView) {
        // Detaching the accessory keeps the QWidget destructor from deleting it along with the
        // panel's other children.
        m_accessoryView->hide();
        m_accessoryView->setParent(nullptr);
    }
}

void GXFontPanel::buildInterface()
{
    auto* layout = new QVBoxLayout(this);
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setMinimumHeight(48);
    layout->addWidget(m_preview);

    auto* lists = new QHBoxLayout;
    m_collections = makeList(this, QStringLiteral("collections"));
    m_families = makeList(this, QStringLiteral("families"));
    m_typefaces = makeList(this, QStringLiteral("typefaces"));
    m_size = new QDoubleSpinBox(this);
    m_size->setObjectName(QStringLiteral("size"));
    m_size->setRange(1, 1000);
    m_size->setDecimals(1);
    m_size->setValue(12);
    // The three lists share the spare width equally, while the size column is added without a
    // stretch factor and stays narrow.
    for (QWidget* column : {static_cast<QWidget*>(m_collections), static_cast<QWidget*>(m_families),
                            static_cast<QWidget*>(m_typefaces)})
        lists->addWidget(column, 1);
    auto* sizeColumn = new QVBoxLayout;
    sizeColumn->addWidget(new QLabel(tr("Size"), this));
    sizeColumn->addWidget(m_size);
    sizeColumn->addStretch(1);
    lists->addLayout(sizeColumn);
    layout->addLayout(lists, 1);

    m_accessorySlot = new QVBoxLayout;
    m_accessorySlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_accessorySlot);

    connect(m_collections, &QListWidget::itemSelectionChanged, this, &GXFontPanel::collectionRowChanged);
    connect(m_families, &QListWidget::itemSelectionChanged, this, &GXFontPanel::familyRowChanged);
    connect(m_typefaces, &QListWidget::itemSelectionChanged, this, &GXFontPanel::typefaceRowChanged);
    connect(m_size, &QDoubleSpinBox::valueChanged, this, [this] {
        if (!m_updating)
            userChanged(Change::Size);
    });

    // The panel's font starts at the size the box shows, so the two agree before the first
    // setPanelFont().
    m_panelFont.setPointSizeF(m_size->value());
    reloadCollections();
    // The lists fill once the panel knows its manager (or is shown).
    resize(560, 320);
}

void GXFontPanel::fontManagerChanged()
{
    reloadDefaultFontFamilies();
}

void GXFontPanel::showEvent(QShowEvent* event)
{
    reloadCollections();
    // Families are filled here only if the list is still empty, so reopening the panel keeps the
    // family and typeface picked earlier.
    if (m_families->count() == 0)
        reloadDefaultFontFamilies();
    QWidget::showEvent(event);
}

void GXFontPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GXFontPanel::reloadCollections()
{
    // The name must be read before clear() discards the row. If that collection no longer exists,
    // the selection falls back to the entry for all fonts.
    const QString chosen = selectedCollection();
    const QSignalBlocker blocker(m_collections);
    m_collections->clear();
    m_collections->addItem(allFontsCollectionName());
    m_collections->addItems(FontCollection::shownCollectionNames());
    if (!selectRow(m_collections, chosen))
        selectRow(m_collections, allFontsCollectionName());
}

void GXFontPanel::reloadDefaultFontFamilies()
{
    // The old value is saved and put back, not simply set to false, because setPanelFont() calls
    // this with the flag already raised and still has work to do under it.
    const bool wasUpdating = m_updating;
    m_updating = true;
    // Without a highlighted family, the one the panel's font really resolves to is used, which
    // QFontInfo reports and which may differ from the family requested.
    const QString chosen = selectedFamily().isEmpty() ? QFontInfo(m_panelFont).family() : selectedFamily();
    const QString collectionName = selectedCollection();
    QStringList families;
    if (collectionName.isEmpty() || collectionName == allFontsCollectionName()) {
        families = fontManager()->availableFontFamilies();
    } else if (const auto collection = FontCollection::shownCollection(collectionName)) {
        families = collection->matchingFamilies();
    }
    {
        const QSignalBlocker blocker(m_families);
        m_families->clear();
        m_families->addItems(families);
    }
    // When the new list lacks the chosen family nothing is highlighted, and reloadTypefaces() then
    // empties the typeface list too.
    selectRow(m_families, chosen);
    reloadTypefaces();
    m_updating = wasUpdating;
}

void GXFontPanel::reloadTypefaces()
{
    const QString family = selectedFamily();
    // Read before the list is cleared. A caller that wants the face derived from m_panelFont
    // instead of the earlier pick must clear the typeface selection first, as setPanelFont() and
    // familyRowChanged() do.
    QString chosen = selectedTypeface();
    QStringList styles;
    if (!family.isEmpty()) {
        for (const FontManager::Member& member : fontManager()->availableMembersOfFontFamily(family))
            styles.append(member.style);
    }
    {
        const QSignalBlocker blocker(m_typefaces);
        m_typefaces->clear();
        m_typefaces->addItems(styles);
    }
    // The typeface picked before stays picked where the family has it; else
    // the face the font takes in this family, the one a family change applies.
    if (chosen.isEmpty() || !styles.contains(chosen))
        chosen = family.isEmpty() ? QString() : FontManager::styleForFamily(m_panelFont, family);
    selectRow(m_typefaces, chosen);
}

void GXFontPanel::setPanelFont(const QFont& font, bool isMultiple)
{
    // Stored first because the reloads below read m_panelFont to work out the family and the
    // typeface to highlight.
    m_panelFont = font;
    const bool wasUpdating = m_updating;
    m_updating = true;
    const QFontInfo info(font);
    // A font outside the chosen collection is shown among all fonts.
    if (m_families->findItems(info.family(), Qt::MatchFixedString | Qt::MatchCaseSensitive).isEmpty()) {
        selectRow(m_collections, allFontsCollectionName());
        reloadDefaultFontFamilies();
    }
    // If even the full list lacks this family, no row matches, and both the family and the
    // typeface end up unselected.
    selectRow(m_families, info.family());
    {
        const QSignalBlocker blocker(m_typefaces);
        m_typefaces->clearSelection();
        m_typefaces->setCurrentItem(nullptr);
    }
    reloadTypefaces();
    {
        const QSignalBlocker blocker(m_size);
        // A font sized in pixels reports a point size of -1 and is shown as 12. The box also
        // rounds to one decimal and limits to 1–1000, but m_panelFont keeps its exact size.
        m_size->setValue(font.pointSizeF() > 0 ? font.pointSizeF() : 12);
    }
    m_updating = wasUpdating;
    // Until the user chooses something again, panelConvertFont() returns fonts unchanged.
    m_lastChange = Change::None;
    updatePreview();
    if (isMultiple)
        m_preview->setText(tr("Multiple fonts"));
}

// Applies just the latest kind of change, so the other traits of each font survive. After the size
// is set to 18, a 10 pt bold font and a 14 pt italic one both go to 18 pt through the manager's
// size conversion, and neither is given the family or typeface highlighted in the panel.
QFont GXFontPanel::panelConvertFont(const QFont& font) const
{
    FontManager* manager = fontManager();
    switch (m_lastChange) {
    case Change::Family:
        // The highlighted typeface is the face applied.
        if (!selectedFamily().isEmpty() && !selectedTypeface().isEmpty())
            return FontManager::fontWithFace(font, selectedFamily(), selectedTypeface());
        return manager->convertFontToFamily(font, selectedFamily());
    case Change::Typeface:
        if (selectedFamily().isEmpty() || selectedTypeface().isEmpty())
            return font;
        return FontManager::fontWithFace(font, selectedFamily(), selectedTypeface());
    case Change::Size:
        return manager->convertFontToSize(font, selectedSize());
    case Change::None:
        break;
    }
    return font;
}

// Swaps the accessory and changes the window's height by the difference, so the lists keep their
// room. Replacing a 100-pixel view with one that needs 160 turns a height of 320 into 380. The old
// view is hidden and left without a parent, so its owner must keep or delete it; null just removes
// the current one.
void GXFontPanel::setAccessoryView(QWidget* view)
{
    if (view == m_accessoryView)
        return;
    int heightChange = 0;
    if (QWidget* old = m_accessoryView.data()) {
        heightChange -= old->height();
        m_accessorySlot->removeWidget(old);
        old->hide();
        old->setParent(nullptr);
    }
    m_accessoryView = view;
    if (view) {
        m_accessorySlot->addWidget(view);
        const int height = view->sizeHint().isValid() ? std::max(view->sizeHint().height(), view->minimumHeight())
                                                      : view->minimumHeight();
        view->resize(view->width(), height);
        view->show();
        heightChange += height;
    }
    // The window never shrinks below the height its remaining contents need.
    resize(width(), std::max(height() + heightChange, minimumSizeHint().height()));
}

QStringList GXFontPanel::shownCollections() const
{
    return texts(m_collections);
}

QStringList GXFontPanel::shownFamilies() const
{
    return texts(m_families);
}

QStringList GXFontPanel::shownTypefaces() const
{
    return texts(m_typefaces);
}

QString GXFontPanel::selectedCollection() const
{
    return currentText(m_collections);
}

QString GXFontPanel::selectedFamily() const
{
    return currentText(m_families);
}

QString GXFontPanel::selectedTypeface() const
{
    return currentText(m_typefaces);
}

double GXFontPanel::selectedSize() const
{
    return m_size->value();
}

bool GXFontPanel::selectCollection(const QString& name)
{
    // Refreshing first lets a recently added collection be found. The refresh sends no signals, so
    // families are reloaded only if the row set below differs from the current one.
    reloadCollections();
    const QList<QListWidgetItem*> found = m_collections->findItems(name, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (found.isEmpty())
        return false;
    m_collections->setCurrentItem(found.front()); // sends collectionRowChanged
    return true;
}

bool GXFontPanel::selectFamily(const QString& family)
{
    const QList<QListWidgetItem*> found = m_families->findItems(family, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (found.isEmpty())
        return false;
    // Takes the same path as a click: the selection signal runs familyRowChanged(), which applies
    // the family. If the row is already selected no signal is sent, yet the result is still true.
    m_families->setCurrentItem(found.front());
    return true;
}

bool GXFontPanel::selectTypeface(const QString& style)
{
    const QList<QListWidgetItem*> found = m_typefaces->findItems(style, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (found.isEmpty())
        return false;
    m_typefaces->setCurrentItem(found.front());
    return true;
}

void GXFontPanel::selectSize(double pointSize)
{
    // The value is limited and rounded before it is compared, so 12.04 on a box showing 12.0
    // changes nothing.
    m_size->setValue(pointSize); // sends the change when the value differs
}

void GXFontPanel::collectionRowChanged()
{
    if (m_updating)
        return;
    reloadDefaultFontFamilies();
}

void GXFontPanel::familyRowChanged()
{
    if (m_updating)
        return;
    m_updating = true;
    {
        // Dropping the old pick makes reloadTypefaces() choose the face that m_panelFont, still
        // the font from before this change, takes in the new family.
        const QSignalBlocker blocker(m_typefaces);
        m_typefaces->clearSelection();
        m_typefaces->setCurrentItem(nullptr);
    }
    reloadTypefaces();
    // A plain false is correct here, since the early return above guarantees the flag was down on
    // entry.
    m_updating = false;
    if (!selectedFamily().isEmpty())
        userChanged(Change::Family);
}

void GXFontPanel::typefaceRowChanged()
{
    // A cleared selection also sends the signal, and with no typeface there is nothing to apply.
    if (m_updating || selectedTypeface().isEmpty())
        return;
    userChanged(Change::Typeface);
}

void GXFontPanel::userChanged(Change change)
{
    // Must be set before the conversion, which switches on it. It stays set afterwards, so fonts
    // passed to panelConvertFont() during or after the notification get the same change.
    m_lastChange = change;
    m_panelFont = panelConvertFont(m_panelFont);
    fontManager()->modifyFontViaPanel(this);
    updatePreview();
}

void GXFontPanel::updatePreview()
{
    const QFontInfo info(m_panelFont);
    QFont shown = m_panelFont;
    // The preview keeps a readable size whatever the text's size is.
    shown.setPointSizeF(std::clamp(m_panelFont.pointSizeF() > 0 ? m_panelFont.pointSizeF() : 12.0, 8.0, 28.0));
    // Only the sample is limited to 8–28 pt: a 72 pt font is drawn at 28 while the caption still
    // says 72.
    m_preview->setFont(shown);
    m_preview->setText(QStringLiteral("%1 %2 – %3 pt")
                           .arg(info.family(), info.styleName(), QLocale::c().toString(m_panelFont.pointSizeF())));
}
