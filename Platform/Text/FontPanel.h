#pragma once

#include <QFont>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class FontManager;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QVBoxLayout;

// The font panel: collections, families, typefaces and sizes, a preview,
// and below them an accessory slot where the application puts a view of its
// own. Choosing in the panel changes the font of the selected text through
// its font manager (FontManager::modifyFontViaPanel); the manager in turn
// shows the selection's font here (setPanelFont).
//
// One panel per manager; the shared panel belongs to the shared manager and
// is made through the manager's panel factory.
class FontPanel : public QWidget
{
    Q_OBJECT
public:
    // The shared manager's panel, made on the first request.
    static FontPanel* sharedFontPanel();
    static bool sharedFontPanelExists();

    explicit FontPanel(QWidget* parent = nullptr);
    ~FontPanel() override;

    // The manager the panel sends changes to (the shared one until set).
    FontManager* fontManager() const;
    void setFontManager(FontManager* manager);

    // Fills the family list again from the manager's available families
    // (or the chosen collection's), keeping the chosen family when it is
    // still there.
    virtual void reloadDefaultFontFamilies();

    // Shows a font as the selection's font, without changing any text.
    void setPanelFont(const QFont& font, bool isMultiple);
    // The font the panel's last change makes of `font`: only the attribute
    // the user changed (family, typeface or size) is converted.
    QFont panelConvertFont(const QFont& font) const;

    // The view in the accessory slot (null when empty). Setting one makes
    // the panel taller by its height and removing it lower again; the panel
    // keeps the view as a child until it is replaced, then hands it back to
    // the caller (unparented, hidden) instead of deleting it.
    QWidget* accessoryView() const { return m_accessoryView; }
    void setAccessoryView(QWidget* view);

    // ---- What the user does in the panel (also the panel's test interface) -
    QStringList shownCollections() const;
    QStringList shownFamilies() const;
    QStringList shownTypefaces() const;
    QString selectedCollection() const;
    QString selectedFamily() const;
    QString selectedTypeface() const;
    double selectedSize() const;
    // Each returns false when the panel does not list the value.
    bool selectCollection(const QString& name);
    bool selectFamily(const QString& family);
    bool selectTypeface(const QString& style);
    void selectSize(double pointSize);

    // The collection that lists every available family.
    static QString allFontsCollectionName();

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Change { None, Family, Typeface, Size };

    void buildInterface();
    void reloadCollections();
    void reloadTypefaces();
    void updatePreview();
    void userChanged(Change change);
    void familyRowChanged();
    void typefaceRowChanged();
    void collectionRowChanged();

    QPointer<FontManager> m_manager;
    QListWidget* m_collections = nullptr;
    QListWidget* m_families = nullptr;
    QListWidget* m_typefaces = nullptr;
    QDoubleSpinBox* m_size = nullptr;
    QLabel* m_preview = nullptr;
    QVBoxLayout* m_accessorySlot = nullptr;
    QPointer<QWidget> m_accessoryView;
    QFont m_panelFont;
    Change m_lastChange = Change::None;
    bool m_updating = false; // filling lists: no change is sent
};
