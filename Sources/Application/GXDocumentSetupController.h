#pragma once

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class GX3Document;
class GXBackgroundView;
class QCheckBox;
class QComboBox;
class QDialog;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class QWidget;

// The sheet in which the user sets the document's size: width and height in
// a measurement unit, presets and the three recent sizes, an aspect-ratio
// lock, "Suggest Size" (the layers plus a margin) and layer resampling. A
// window-modal dialog built in code; numbers appear in the user's locale.
// Sizes are kept in pixels; a field shows pixels times the unit's factor.
class GXDocumentSetupController : public QObject
{
    Q_OBJECT

public:
    // Unit codes (0 millimetres, 1 inches, 2 pixels, 3 points, 4 centimetres).
    static constexpr qint32 kUnitMillimetres = 0;
    static constexpr qint32 kUnitInches = 1;
    static constexpr qint32 kUnitPixels = 2;
    static constexpr qint32 kUnitPoints = 3;
    static constexpr qint32 kUnitCentimetres = 4;
    // Tags of the size menu's items.
    static constexpr int kTagTitle = 0;
    static constexpr int kTagPreset = 200;
    static constexpr int kTagRecent = 300;
    static constexpr int kTagSuggest = 400;
    // What a side may be, in pixels.
    static constexpr double kMinSide = 8;
    static constexpr double kMaxSide = 50000;

    explicit GXDocumentSetupController(GX3Document* document = nullptr, QObject* parent = nullptr);
    ~GXDocumentSetupController() override;
    static GXDocumentSetupController* sharedDocumentSetupController();

    // Builds the dialog on first use, loads the document's values and opens
    // it window-modal on the parent; `didEnd` hears the return code (1 OK,
    // 0 Cancel) when it closes.
    using DidEnd = std::function<void(GXDocumentSetupController& controller, int returnCode)>;
    bool showSheetForDocument(GX3Document* document, QWidget* parent, DidEnd didEnd);
    // Loads the document's size and unit into the sheet.
    void updateDocument(GX3Document* document);

    QSizeF proposedDocumentSize() const;
    qint32 units() const;
    bool proposedResampleLayers() const;
    // False while the aspect ratio is held.
    bool isFixedAspectRatio() const;
    quint32 margin() const { return m_margin; }

    // Actions.
    void okButton();
    void cancelButton();
    void changeDocSizePopup(int index);
    void unitsPopUpButton();
    void fixedAspectRatioChange();
    void resizeToLayers();
    void magrinResizeToLayer(bool fromStepper);
    void controlTextDidChange(QLineEdit* field);
    void controlTextDidEndEditing(QLineEdit* field);
    bool isValidControlValues() const;

    // The sheet's widgets, built on first use.
    QDialog* window();
    QLineEdit* widthTextField() { window(); return m_width; }
    QLineEdit* heightTextField() { window(); return m_height; }
    QComboBox* unitsPopUpButton1() { window(); return m_units; }
    QComboBox* docSizesPopup() { window(); return m_sizes; }
    QToolButton* fixAspectRatioButton() { window(); return m_aspect; }
    QCheckBox* resampleLayersCheckButton() { window(); return m_resample; }
    QLineEdit* marginResizeTextField() { window(); return m_marginField; }
    QSpinBox* marginResizeStepper() { window(); return m_marginStepper; }
    QPushButton* okButtonWidget() { window(); return m_ok; }

    // The text a value in pixels takes in a unit, and back (nullopt when
    // the text is no number of that unit).
    static QString formattedValue(double value, qint32 unit);
    static std::optional<double> valueOfText(const QString& text, qint32 unit);
    static double minimumForUnit(qint32 unit);

private:
    void build();
    void fillRecentDocSizeMenu();
    void validateRecentDocSizeControls();
    void updateControls();
    void loadSizesFromDocument();
    void setFormattedSize(const QSizeF& size);
    void setFormattedWidth(double value);
    void setFormattedHeight(double value);
    double fieldValue(const QLineEdit* field) const;
    int indexOfSizesPopupForSize(const QSizeF& size) const;
    void finish(int code);
    // The formatter's unit: millimetres keep the previous format.
    qint32 formatUnit() const { return m_formatUnit; }

    QPointer<GX3Document> m_document;
    qint32 m_unitsValue = kUnitPoints;
    qint32 m_formatUnit = kUnitPoints;
    quint32 m_margin = 0;
    DidEnd m_didEnd;
    bool m_updating = false;

    QPointer<QDialog> m_window;
    QLineEdit* m_width = nullptr;
    QLineEdit* m_height = nullptr;
    QComboBox* m_units = nullptr;
    QComboBox* m_sizes = nullptr;
    QToolButton* m_aspect = nullptr;
    QCheckBox* m_resample = nullptr;
    QLineEdit* m_marginField = nullptr;
    QSpinBox* m_marginStepper = nullptr;
    QPushButton* m_ok = nullptr;
    GXBackgroundView* m_background = nullptr;
};

// The document window's step when the sheet ends. On 1 (OK) with a usable
// size, as one undo step: when a side changed by more than half a point, the
// layers are scaled by the smaller ratio (when resampling), the design is
// centred in the new page and every background layer covers it; then the
// document takes the size and units. "GXDocumentMeasurementDidChange" is
// posted after every OK. Any other code changes nothing.
void documentSetupSheetDidEnd(GX3Document& document, const GXDocumentSetupController& controller, int returnCode);
