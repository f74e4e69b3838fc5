/*
 * Shows a web font catalogue as three dependent lists (category, family, typeface) and fetches the
 * font the user picks. Each list asks the controller for its rows, and a selection change runs
 * through tableSelectionDidChange(), which empties and refills the lists to its right and starts a
 * download. The finished file comes back as a signal and is handed to the font manager. Two flags
 * guard that path: m_restoring ignores selection changes caused by a reload, and m_highlighting
 * lets the lists follow the text's font without downloading anything. Catalogue failures replace
 * the lists with a text page until a load succeeds.
 */
#include "Sources/Window/Fonts/GXFontAccessoryController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Text/ApplicationFonts.h"
#include "Sources/Controls/GXLinkView.h"
#include "Sources/Environment/EnvironmentLogging.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXGoogleFontsManager.h"
#include "Sources/Environment/GXWebFontDownloader.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>

namespace {

const QString kLicenseAddressKey = QStringLiteral("GXOpenFontLicenseURL");

// These texts are looked up in the "Localizable" context, unlike those passed to tr(), which use
// the class's own.
QString translatedAccessoryText(const char* key)
{
    return QCoreApplication::translate("Localizable", key);
}

// "sans-serif" -> "Sans-Serif": every word capitalised, as category names
// are shown.
QString capitalizedWords(const QString& text)
{
    // Lower case first, so that "SANS serif" also ends as "Sans Serif". A digit counts as the
    // start of its word: "3d text" becomes "3d Text".
    QString result = text.toLower();
    bool atWordStart = true;
    for (QChar& c : result) {
        if (c.isLetterOrNumber()) {
            if (atWordStart)
                c = c.toUpper();
            atWordStart = false;
        } else {
            atWordStart = true;
        }
    }
    return result;
}

} // namespace

// A list whose rows the controller answers, in the manner of a table view's
// data source: the row count is asked once per reload (asking may start the
// catalogue's download), the values whenever the view draws.
class GXFontAccessoryController::TableModel : public QAbstractListModel
{
public:
    TableModel(std::function<int()> count, std::function<QVariant(int)> value, QObject* parent)
        : QAbstractListModel(parent), m_count(std::move(count)), m_value(std::move(value))
    {
    }

    // The count is stored between the begin and end of the reset, so the view never sees a row
    // number that disagrees with rowCount(). A negative count is taken as no rows. The reset also
    // drops the view's selection, which reloadTable() restores.
    void reload()
    {
        beginResetModel();
        m_rows = qMax(0, m_count());
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_rows; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Rows are checked against the stored count. Other roles get an empty value, so the view
        // uses its own defaults for fonts and colours.
        if (!index.isValid() || index.row() >= m_rows || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return QVariant();
        return m_value(index.row());
    }

private:
    std::function<int()> m_count;
    std::function<QVariant(int)> m_value;
    // Zero until the first reload, so building the interface asks the catalogue for nothing.
    int m_rows = 0;
};

QString GXFontAccessoryController::fontsListPage()
{
    return QStringLiteral("FONTS_LIST");
}

QString GXFontAccessoryController::connectionErrorPage()
{
    return QStringLiteral("CONNECTION_ERROR");
}

QString GXFontAccessoryController::badStatusCodePage()
{
    return QStringLiteral("BAD_STATUS_CODE");
}

GXFontAccessoryController::GXFontAccessoryController(GXGoogleFontsManager* catalogue, QWidget* parent)
    : QWidget(parent)
{
    // A catalogue passed in keeps its owner; one made here is a child of the accessory and goes
    // with it.
    m_googleFontsManager = catalogue ? catalogue : new GXGoogleFontsManager(this);
    m_downloader = new GXWebFontDownloader(this);
    // Comes before the connections, because the handlers write to the labels and lists made here.
    buildInterface();

    // The accessory is the catalogue's delegate.
    connect(m_googleFontsManager, &GXGoogleFontsManager::googleFontsManagerDidLoadFonts, this,
            [this] { googleFontsManagerDidLoadFonts(); });
    connect(m_googleFontsManager, &GXGoogleFontsManager::googleFontsManagerConnectionError, this,
            [this](GXGoogleFontsManager*, const QString& description) { connectionError(description); });
    connect(m_googleFontsManager, &GXGoogleFontsManager::googleFontsManagerDidReceiveErrorDescription, this,
            [this](GXGoogleFontsManager*, const QString& description) { connectionError(description); });
    connect(m_googleFontsManager, &GXGoogleFontsManager::googleFontsManagerDidReceiveBadStatusCode, this,
            [this](GXGoogleFontsManager*, int status) { badStatusCode(status); });

    // The end of the path begun by downloadFontWithPath(): the file's path goes to the font
    // manager in charge at this moment, not the one at the time of the choice.
    connect(m_downloader, &GXWebFontDownloader::fontAvailable, this, [this](const QString& path) {
        if (GXFontManager* manager = fontManager())
            manager->setGoogleFontPath(path);
        else
            qCWarning(lcWebFonts) << "No font manager takes the downloaded web font";
    });

    // A catalogue that arrived before this accessory was made is shown as well.
    if (m_googleFontsManager->isLoaded())
        m_filteredFonts = m_googleFontsManager->availableFontFamiliesForCategory(QString());
}

GXFontAccessoryController::~GXFontAccessoryController()
{
    // The font manager must not call a controller that is gone (and is not
    // made just to be told so).
    GXFontManager* manager = m_fontManager ? m_fontManager.data()
                             : FontManager::sharedFontManagerExists() ? GXFontManager::sharedFontManager()
                                                                       : nullptr;
    // Only a registration that still names this controller is withdrawn; an accessory that has
    // since taken its place stays.
    if (manager && manager->accessoryViewController() == this)
        manager->setAccessoryViewController(nullptr);
}

// Registers how to make an accessory; none is made here.
void GXFontAccessoryController::installAccessoryControllerFactory()
{
    GXFontManager::setAccessoryControllerFactory(
        []() -> GXFontManager::AccessoryController* { return new GXFontAccessoryController; });
}

// A font manager set for this accessory goes before the shared one. The destructor does not use
// this method, since asking for the shared manager there might create it.
GXFontManager* GXFontAccessoryController::fontManager() const
{
    return m_fontManager ? m_fontManager.data() : GXFontManager::sharedFontManager();
}

void GXFontAccessoryController::buildInterface()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(4);

    auto* header = new QHBoxLayout;
    auto* disclosure = new QToolButton(this);
    disclosure->setObjectName(QStringLiteral("disclosureButton"));
    disclosure->setCheckable(true);
    disclosure->setArrowType(Qt::DownArrow);
    disclosure->setAutoRaise(true);
    connect(disclosure, &QToolButton::clicked, this, [this] { disclosureButtonClicked(); });
    m_disclosureButton = disclosure;
    header->addWidget(disclosure);
    auto* title = new QLabel(tr("Google Fonts"), this);
    header->addWidget(title);
    header->addStretch(1);
    m_fontLicenseURLView = new GXLinkView(this);
    header->addWidget(m_fontLicenseURLView);
    layout->addLayout(header);

    m_tabView = new QStackedWidget(this);
    layout->addWidget(m_tabView, 1);

    // The three lists.
    auto* listsPage = new QWidget(m_tabView);
    // The object name doubles as the page's identifier: showPage() and currentPage() compare it.
    listsPage->setObjectName(fontsListPage());
    auto* lists = new QHBoxLayout(listsPage);
    lists->setContentsMargins(0, 0, 0, 0);
    // Builds one column and stores its widgets in the members passed by reference. The inner
    // lambdas outlive this call, so they capture `table` by value and must not capture the
    // column's local names.
    const auto makeColumn = [&](QLabel*& caption, QListView*& view, TableModel*& model, Table table, const char* name) {
        auto* column = new QVBoxLayout;
        caption = new QLabel(translatedAccessoryText(name), listsPage);
        caption->adjustSize();
        view = new QListView(listsPage);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setUniformItemSizes(true);
        model = new TableModel([this, table] { return numberOfRowsInTable(table); },
                               [this, table](int row) { return objectValueForTable(table, row); }, this);
        view->setModel(model);
        // The selection model exists only once the view has its model, and setting another model
        // would replace it and lose this connection.
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, table] { tableSelectionDidChange(table); });
        column->addWidget(caption);
        column->addWidget(view, 1);
        // The columns share the width 2 : 3 : 3, the category names getting the least.
        lists->addLayout(column, table == Table::Category ? 2 : 3);
    };
    makeColumn(m_categoryTextField, m_categoryTableView, m_categoryModel, Table::Category, "Category");
    makeColumn(m_familyTextField, m_familyFontNameTableView, m_familyModel, Table::Family, "Family");
    makeColumn(m_typefaceTextField, m_typefaceFontTableView, m_typefaceModel, Table::Typeface, "Typeface");
    m_tabView->addWidget(listsPage);

    const auto makeTextPage = [&](const QString& identifier, QLabel*& field) {
        auto* page = new QWidget(m_tabView);
        page->setObjectName(identifier);
        auto* pageLayout = new QVBoxLayout(page);
        field = new QLabel(page);
        field->setWordWrap(true);
        field->setAlignment(Qt::AlignCenter);
        field->setTextFormat(Qt::PlainText); // service texts are shown, never interpreted
        pageLayout->addWidget(field, 1);
        m_tabView->addWidget(page);
    };
    makeTextPage(connectionErrorPage(), m_connectionErrorDescriptionTextField);
    makeTextPage(badStatusCodePage(), m_badStatusCodeDescriptionTextField);

    // The licence's address is a setting; the link opens http(s) only.
    const QUrl license(GXWorkspace::userDefaults().stringForKey(kLicenseAddressKey).trimmed(), QUrl::StrictMode);
    // With an empty, malformed or other kind of address the title below is still shown, but the
    // link gets no URL.
    if (license.isValid() && (license.scheme() == QLatin1String("https") || license.scheme() == QLatin1String("http")))
        m_fontLicenseURLView->setURL(license);
    // Chosen once, while the interface is built.
    const QColor linkColor = GXEnvironment::isDarkAppearance() ? ColorAdditions::warmHighlightColor() : QColor(Qt::blue);
    m_fontLicenseURLView->setTitle(QStringLiteral("Open Font License"), linkColor);

    setMinimumHeight(203);
}

void GXFontAccessoryController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The lists ask for their rows when they first appear.
    if (!m_hasLoaded)
        reloadData();
}

// An identifier that no page carries leaves the current page as it is.
void GXFontAccessoryController::showPage(const QString& identifier)
{
    for (int i = 0; i < m_tabView->count(); ++i) {
        if (m_tabView->widget(i)->objectName() == identifier)
            m_tabView->setCurrentIndex(i);
    }
}

QString GXFontAccessoryController::currentPage() const
{
    return m_tabView->currentWidget() ? m_tabView->currentWidget()->objectName() : QString();
}

// Empty while the lists are showing, even if an earlier error text is still in its label.
QString GXFontAccessoryController::pageText() const
{
    if (currentPage() == connectionErrorPage())
        return m_connectionErrorDescriptionTextField->text();
    if (currentPage() == badStatusCodePage())
        return m_badStatusCodeDescriptionTextField->text();
    return QString();
}

// ---- Catalogue reports --------------------------------------------------------------

void GXFontAccessoryController::googleFontsManagerDidLoadFonts()
{
    showPage(fontsListPage());
    // An empty category means all families. The list is refreshed before the tables reload,
    // because they and selectFontNamed() read it.
    m_filteredFonts = m_googleFontsManager->availableFontFamiliesForCategory(QString());
    reloadTable(Table::Category);
    reloadTable(Table::Family);
}

// Serves both connection failures and error descriptions from the service. The lists keep their
// contents behind the page and return with the next successful load.
void GXFontAccessoryController::connectionError(const QString& description)
{
    showPage(connectionErrorPage());
    m_connectionErrorDescriptionTextField->setText(description);
}

void GXFontAccessoryController::badStatusCode(int status)
{
    showPage(badStatusCodePage());
    // Status 404 gives "HTTP Bad Status Code: 404", with the words translated.
    m_badStatusCodeDescriptionTextField->setText(QStringLiteral("%1: %2").arg(translatedAccessoryText("HTTP Bad Status Code")).arg(status));
}

// ---- The lists ----------------------------------------------------------------------

QListView* GXFontAccessoryController::viewOf(Table table) const
{
    switch (table) {
    case Table::Category:
        return m_categoryTableView;
    case Table::Family:
        return m_familyFontNameTableView;
    case Table::Typeface:
        return m_typefaceFontTableView;
    }
    return nullptr;
}

GXFontAccessoryController::TableModel* GXFontAccessoryController::modelOf(Table table) const
{
    switch (table) {
    case Table::Category:
        return m_categoryModel;
    case Table::Family:
        return m_familyModel;
    case Table::Typeface:
        return m_typefaceModel;
    }
    return nullptr;
}

void GXFontAccessoryController::reloadData()
{
    // Set first, so that showing the accessory again does not reload the lists.
    m_hasLoaded = true;
    // The order matters. Reloading the categories selects "All", and only with that row selected
    // does the family count ask the catalogue, which starts its download. The typefaces depend on
    // the family row and come last.
    reloadTable(Table::Category);
    reloadTable(Table::Family);
    reloadTable(Table::Typeface);
}

// What is kept is the row number, not the entry: row 3 stays selected even if it now lists
// something else. Callers that change what a list is about therefore clear its selection first.
void GXFontAccessoryController::reloadTable(Table table)
{
    // A reload keeps the selected row, as long as it is still listed.
    const int selected = (table == Table::Category) ? qMax(selectedCategoryRow(), 0)
                         : (table == Table::Family) ? selectedFamilyRow()
                                                    : selectedTypefaceRow();
    // Selecting the old row again emits a selection change like any click. Without the flag, a
    // plain reload would clear the dependent lists and could download a font.
    m_restoring = true;
    modelOf(table)->reload();
    // Row 7 of a list that now has 5 rows is dropped, leaving nothing selected. For categories the
    // value is at least 0, so "All" is the fallback when none was selected.
    if (selected >= 0 && selected < modelOf(table)->rowCount())
        selectRow(table, selected, false);
    m_restoring = false;
}

int GXFontAccessoryController::numberOfRowsInTable(Table table)
{
    switch (table) {
    case Table::Category:
        // One row more than the catalogue has categories, for "All" at the top: five categories
        // give six rows, and a catalogue not yet loaded gives just that one.
        return m_googleFontsManager->isLoaded() ? static_cast<int>(m_googleFontsManager->availableFontCategories().size()) + 1 : 1;
    case Table::Family:
        if (selectedCategoryRow() == 0) {
            const qsizetype count = m_googleFontsManager->numberOfFontFamilies(); // starts the download
            return count < 0 ? 0 : static_cast<int>(count);
        }
        // Also used when no category row is selected (-1), not only for a named category.
        return static_cast<int>(m_filteredFonts.size());
    case Table::Typeface: {
        const int familyRow = selectedFamilyRow();
        if (familyRow < 0)
            return 0;
        return static_cast<int>(familyDescriptionAtRow(familyRow).value(QStringLiteral("variants")).toStringList().size());
    }
    }
    return 0;
}

QVariantMap GXFontAccessoryController::familyDescriptionAtRow(int row) const
{
    if (row < 0)
        return {};
    // Must choose its source as numberOfRowsInTable() does, or rows and descriptions would not
    // match: the catalogue itself under "All", the filtered list otherwise. A row beyond the
    // filtered list gives an empty map, which callers read as no family and no variants.
    if (selectedCategoryRow() == 0 && m_googleFontsManager->isLoaded())
        return m_googleFontsManager->fontFamilyDescAtIndex(row);
    return row < m_filteredFonts.size() ? m_filteredFonts.at(row) : QVariantMap();
}

QVariant GXFontAccessoryController::objectValueForTable(Table table, int row)
{
    switch (table) {
    case Table::Category: {
        if (row == 0)
            return translatedAccessoryText("All");
        const QStringList categories = m_googleFontsManager->isLoaded() ? m_googleFontsManager->availableFontCategories() : QStringList();
        // Row 0 is "All", so row 2 shows categories.at(1). The same shift is undone in
        // tableSelectionDidChange().
        return row - 1 < categories.size() ? QVariant(capitalizedWords(categories.at(row - 1))) : QVariant();
    }
    case Table::Family: {
        const QVariantMap description = familyDescriptionAtRow(row);
        return description.isEmpty() ? QVariant() : description.value(QStringLiteral("family"));
    }
    case Table::Typeface: {
        // The variants belong to the selected family; without one the map is empty and no row has
        // a value.
        const QStringList variants = familyDescriptionAtRow(selectedFamilyRow()).value(QStringLiteral("variants")).toStringList();
        return row < variants.size() ? QVariant(GXGoogleFontsManager::displayNameForVariantName(variants.at(row))) : QVariant();
    }
    }
    return QVariant();
}

// Reacts to a new selection in one list. Clearing another list's selection in here calls this
// method again for that list; those inner calls find row -1 and download nothing.
void GXFontAccessoryController::tableSelectionDidChange(Table table)
{
    if (m_restoring)
        return;
    const int familyRow = selectedFamilyRow();
    const QVariantMap family = familyDescriptionAtRow(familyRow);
    const QStringList variants = family.value(QStringLiteral("variants")).toStringList();
    // Only a choice fetches and applies a font; a highlight of the
    // selection's font must leave the text as it is.
    const bool isChoice = !m_highlighting;

    switch (table) {
    case Table::Family:
        // Cleared before the reload, which would otherwise select the previous family's typeface
        // row in the new family's list.
        clearSelection(Table::Typeface);
        reloadTable(Table::Typeface);
        // Choosing a family applies its first variant right away, without waiting for a choice of
        // typeface. That typeface is not marked as selected in the list.
        if (isChoice && familyRow >= 0 && !variants.isEmpty())
            downloadFontWithPath(family, variants.first());
        break;
    case Table::Typeface: {
        const int typefaceRow = selectedTypefaceRow();
        if (isChoice && typefaceRow >= 0 && typefaceRow < variants.size())
            downloadFontWithPath(family, variants.at(typefaceRow));
        break;
    }
    case Table::Category: {
        clearSelection(Table::Family);
        clearSelection(Table::Typeface);
        const int row = selectedCategoryRow();
        const QStringList categories = m_googleFontsManager->isLoaded() ? m_googleFontsManager->availableFontCategories() : QStringList();
        // Row 0, no row, or a row past the end becomes an empty category, which stands for all
        // families. Row 2 gives categories.at(1).
        const QString category = (row <= 0 || row - 1 >= categories.size()) ? QString() : categories.at(row - 1);
        // Replaced before the two reloads below, since the family rows are counted and drawn from
        // this list.
        m_filteredFonts = m_googleFontsManager->isLoaded() ? m_googleFontsManager->availableFontFamiliesForCategory(category)
                                                          : QList<QVariantMap>();
        reloadTable(Table::Family);
        reloadTable(Table::Typeface);
        break;
    }
    }
}

// Like its two siblings, returns -1 when nothing is selected; callers test for that before using
// the row.
int GXFontAccessoryController::selectedCategoryRow() const
{
    const QModelIndexList rows = m_categoryTableView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

int GXFontAccessoryController::selectedFamilyRow() const
{
    const QModelIndexList rows = m_familyFontNameTableView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

int GXFontAccessoryController::selectedTypefaceRow() const
{
    const QModelIndexList rows = m_typefaceFontTableView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Replaces the selection and so runs tableSelectionDidChange(), unless the row was already the
// selected one: then nothing changes and no signal comes. A row outside the model is ignored.
void GXFontAccessoryController::selectRow(Table table, int row, bool scroll)
{
    QListView* view = viewOf(table);
    const QModelIndex index = view->model()->index(row, 0);
    if (!index.isValid())
        return;
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    if (scroll)
        view->scrollTo(index);
}

void GXFontAccessoryController::clearSelection(Table table)
{
    // Drops the current index as well as the selection. It emits a selection change when something
    // was selected, so the dependent lists follow.
    viewOf(table)->selectionModel()->clear();
}

// Reads the rows through the model, as the view does, so it returns the displayed names and is
// empty until the first reload.
QStringList GXFontAccessoryController::shownCategories() const
{
    QStringList rows;
    for (int row = 0; row < m_categoryModel->rowCount(); ++row)
        rows << m_categoryModel->index(row).data().toString();
    return rows;
}

QStringList GXFontAccessoryController::shownFamilies() const
{
    QStringList rows;
    for (int row = 0; row < m_familyModel->rowCount(); ++row)
        rows << m_familyModel->index(row).data().toString();
    return rows;
}

QStringList GXFontAccessoryController::shownTypefaces() const
{
    QStringList rows;
    for (int row = 0; row < m_typefaceModel->rowCount(); ++row)
        rows << m_typefaceModel->index(row).data().toString();
    return rows;
}

// Has the effect of a click on the row: the family and typeface lists are refilled for that
// category. The range is that of the last reload. The result says that the row exists, not that
// the selection changed.
bool GXFontAccessoryController::chooseCategoryRow(int row)
{
    if (row < 0 || row >= m_categoryModel->rowCount())
        return false;
    selectRow(Table::Category, row, true);
    return true;
}

// Like a click, this also starts the download of the family's first variant when the row was not
// selected before.
bool GXFontAccessoryController::chooseFamilyRow(int row)
{
    if (row < 0 || row >= m_familyModel->rowCount())
        return false;
    selectRow(Table::Family, row, true);
    return true;
}

// The rows are those of the selected family, so a family has to be chosen first; without one this
// returns false.
bool GXFontAccessoryController::chooseTypefaceRow(int row)
{
    if (row < 0 || row >= m_typefaceModel->rowCount())
        return false;
    selectRow(Table::Typeface, row, true);
    return true;
}

// ---- Highlighting the selection's font ----------------------------------------------

void GXFontAccessoryController::selectFont(const QFont& font)
{
    // The PostScript name supplies the face, the family name the row to look for.
    selectFontNamed(ApplicationFonts::postScriptName(font), font.family());
}

// Marks the family and typeface of a given font in the lists without fetching it. The search
// covers m_filteredFonts only, so a font outside the chosen category counts as not found and both
// selections are cleared.
void GXFontAccessoryController::selectFontNamed(const QString& postScriptName, const QString& familyName)
{
    m_highlighting = true;
    // Lowers the flag on every way out, the early return included. Left raised, it would keep
    // later clicks from downloading anything.
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_highlighting};

    const QStringList parts = postScriptName.split(QLatin1Char('-'));
    // "Roboto-BoldItalic" gives "BoldItalic"; a name without a hyphen, such as "Roboto", is taken
    // as "Regular".
    const QString face = parts.size() >= 2 ? parts.at(1) : QStringLiteral("Regular");
    const QString family = familyName.trimmed();

    int familyRow = -1;
    if (!family.isEmpty()) {
        for (int i = 0; i < m_filteredFonts.size(); ++i) {
            if (m_filteredFonts.at(i).value(QStringLiteral("family")).toString().compare(family, Qt::CaseInsensitive) == 0) {
                // The index in the filtered list is used as the row of the family list. Under
                // "All" the rows come from the catalogue instead, so both must list the families
                // in the same order.
                familyRow = i;
                break;
            }
        }
    }
    // The second test covers a filtered list that is already filled while the family table has not
    // been reloaded to match it.
    if (familyRow < 0 || familyRow >= m_familyModel->rowCount()) {
        clearSelection(Table::Family);
        clearSelection(Table::Typeface);
        reloadTable(Table::Typeface);
        return;
    }
    // Must come before the typeface is selected: the selection change fills the typeface list with
    // this family's variants, and the row found below is a row of that list.
    selectRow(Table::Family, familyRow, true);
    // The catalogue names its variants differently from PostScript faces, so the face is converted
    // before it is compared.
    const QString variant = GXGoogleFontsManager::faceNameToVariantName(face);
    const QStringList variants = m_filteredFonts.at(familyRow).value(QStringLiteral("variants")).toStringList();
    for (int j = 0; j < variants.size(); ++j) {
        if (variants.at(j).compare(variant, Qt::CaseInsensitive) == 0) {
            selectRow(Table::Typeface, j, true);
            break;
        }
    }
}

// ---- Fetching a font file -----------------------------------------------------------

void GXFontAccessoryController::downloadFontWithPath(const QVariantMap& familyDescription, const QString& variant)
{
    m_downloader->downloadFont(familyDescription, variant);
}

// ---- Disclosure button --------------------------------------------------------------

void GXFontAccessoryController::disclosureButtonClicked()
{
    // Looked up once; isSignalConnected() needs the signal as a QMetaMethod.
    static const QMetaMethod signal = QMetaMethod::fromSignal(&GXFontAccessoryController::disableGoogleFontsView);
    if (!isSignalConnected(signal)) {
        // The button is checkable, so the click has already toggled it. With nobody listening
        // there is nothing to disclose, and it is set back to unchecked.
        m_disclosureButton->setChecked(false);
        return;
    }
    // Set explicitly, because a second click would have toggled the button off. The signal goes
    // out last, so nothing here touches the accessory after its listeners have acted.
    m_disclosureButton->setChecked(true);
    emit disableGoogleFontsView(this);
}
