#pragma once

#include "Sources/Environment/GXFontManager.h"
#include "Sources/Environment/GXGoogleFontsManager.h"

#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

class GXLinkView;
class GXWebFontDownloader;
class QAbstractButton;
class QLabel;
class QListView;
class QStackedWidget;

// The web-font accessory of the font panel: three linked lists (category,
// family, typeface) of the web-font catalogue, a link to the fonts' licence,
// and pages that explain a catalogue that could not be loaded.
//
// Choosing a family (its first typeface) or a typeface fetches that
// variant's file into the "Google Fonts" folder unless it is there already
// and hands it to the font manager, which applies it to the selected text.
// The other way round, the font manager passes the selection's font to
// selectFont(), which only highlights its family and typeface: highlighting
// neither downloads nor changes any text.
//
// The lists load when the accessory is first shown or when reloadData() is
// called; asking for the family list starts the catalogue's download.
class GXFontAccessoryController : public QWidget, public GXFontManager::AccessoryController
{
    Q_OBJECT

public:
    // Page identifiers of the accessory.
    static QString fontsListPage();      // "FONTS_LIST"
    static QString connectionErrorPage(); // "CONNECTION_ERROR"
    static QString badStatusCodePage();   // "BAD_STATUS_CODE"

    // `catalogue` is the catalogue this accessory shows (a new one of its
    // own when null); the accessory is its delegate.
    explicit GXFontAccessoryController(GXGoogleFontsManager* catalogue = nullptr, QWidget* parent = nullptr);
    ~GXFontAccessoryController() override;

    // Makes the font manager's start-up step (GXFontManager::awakeFromNib)
    // create the accessory, with a catalogue of its own; it is kept for the
    // life of the process.
    static void installAccessoryControllerFactory();

    GXGoogleFontsManager* googleFontsManager() const { return m_googleFontsManager; }
    GXWebFontDownloader& downloader() { return *m_downloader; }

    // The manager that receives downloaded fonts (the shared font manager
    // unless set).
    void setFontManager(GXFontManager* manager) { m_fontManager = manager; }
    GXFontManager* fontManager() const;

    // Highlights the font's family and typeface (GXFontManager::AccessoryController).
    void selectFont(const QFont& font) override;
    // The same from the face's PostScript name ("Bitter-BoldItalic") and family.
    void selectFontNamed(const QString& postScriptName, const QString& familyName);

    // Reloads the category, family and typeface lists.
    void reloadData();

    // Makes a variant's file available and hands it to the font manager.
    void downloadFontWithPath(const QVariantMap& familyDescription, const QString& variant);

    // ---- What the accessory shows (also its test interface) ---------------------
    QString currentPage() const;
    QString pageText() const; // the text of an error page
    QStringList shownCategories() const;
    QStringList shownFamilies() const;
    QStringList shownTypefaces() const;
    int selectedCategoryRow() const;
    int selectedFamilyRow() const;
    int selectedTypefaceRow() const;
    // Choices as the user makes them; false for a row that is not listed.
    bool chooseCategoryRow(int row);
    bool chooseFamilyRow(int row);
    bool chooseTypefaceRow(int row);
    QAbstractButton* disclosureButton() const { return m_disclosureButton; }
    GXLinkView* fontLicenseURLView() const { return m_fontLicenseURLView; }

signals:
    // Sent by the disclosure button: the delegate hides the accessory.
    void disableGoogleFontsView(GXFontAccessoryController* controller);

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Table { Category, Family, Typeface };
    class TableModel;

    void buildInterface();
    void showPage(const QString& identifier);
    void disclosureButtonClicked();

    void googleFontsManagerDidLoadFonts();
    void connectionError(const QString& description);
    void badStatusCode(int status);

    int numberOfRowsInTable(Table table);
    QVariant objectValueForTable(Table table, int row);
    void tableSelectionDidChange(Table table);
    QVariantMap familyDescriptionAtRow(int row) const;
    QListView* viewOf(Table table) const;
    TableModel* modelOf(Table table) const;
    void reloadTable(Table table);
    void selectRow(Table table, int row, bool scroll);
    void clearSelection(Table table);

    QPointer<GXGoogleFontsManager> m_googleFontsManager;
    GXWebFontDownloader* m_downloader = nullptr;
    QPointer<GXFontManager> m_fontManager;

    QStackedWidget* m_tabView = nullptr;
    QLabel* m_categoryTextField = nullptr;
    QLabel* m_familyTextField = nullptr;
    QLabel* m_typefaceTextField = nullptr;
    QListView* m_categoryTableView = nullptr;
    QListView* m_familyFontNameTableView = nullptr;
    QListView* m_typefaceFontTableView = nullptr;
    TableModel* m_categoryModel = nullptr;
    TableModel* m_familyModel = nullptr;
    TableModel* m_typefaceModel = nullptr;
    QLabel* m_connectionErrorDescriptionTextField = nullptr;
    QLabel* m_badStatusCodeDescriptionTextField = nullptr;
    GXLinkView* m_fontLicenseURLView = nullptr;
    QAbstractButton* m_disclosureButton = nullptr;

    QList<QVariantMap> m_filteredFonts;
    bool m_highlighting = false; // selectFont() at work: nothing is fetched
    bool m_restoring = false;    // a reload puts a selection back: not a choice
    bool m_hasLoaded = false;
};
