#pragma once

#include <QLocale>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>

class GX3Document;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QLineEdit;
class QSlider;
class QStackedWidget;
class QToolButton;

// How the export size fields show a length in one unit (0 mm, 1 in, 2 px,
// 3 pt, 4 cm): whole numbers for pixels and points, decimals with grouping
// for the others, the unit after the number, separators of the locale.
class GXExportSizeFormat
{
public:
    explicit GXExportSizeFormat(qint64 units = 3, const QLocale& locale = QLocale());

    qint64 units() const { return m_units; }
    int decimals() const { return m_decimals; }
    // The smallest number that reads.
    double minimum() const { return m_minimum; }
    QString suffix() const { return m_suffix; }

    QString stringFromNumber(double value) const;
    // The number of a text, with or without the unit; none when the text is
    // not a number of this format or lies below the minimum.
    std::optional<double> numberFromString(const QString& text) const;

private:
    qint64 m_units;
    QLocale m_locale;
    int m_decimals = 0;
    double m_minimum = 1;
    QString m_suffix;
};

// The export accessory of the save panel: the format pop-up, whose items
// carry their export types, an option page per format (resolution, JPEG
// quality, TIFF compression, transparent background, GIF transparency), the
// output size in a chosen unit, and the folder-mode switch. Choosing a
// format restricts the panel to its extension; exportOK() stores the choices
// when the export is written, so that the next export starts from them.
//
// The AI wizard's export gives its own types: then only those formats are
// offered, without size, transparency and folder controls, and the chosen
// format is remembered apart from the document export's.
class GXExportAccessory : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kWizardRecentSaveType = QStringLiteral("GXAIGeneratedRecentSaveType");
    static constexpr double kMinimumExportPoints = 8;
    static constexpr double kMaximumExportPoints = 50000;
    static constexpr qint64 kMinimumResolution = 72;
    static constexpr qint64 kMaximumResolution = 4800;
    static constexpr qint64 kUnitsPixels = 2;

    explicit GXExportAccessory(GX3Document* document, QWidget* parent = nullptr);

    // Sets the panel up: the formats (the given types when there are some),
    // the last one chosen selected, the panel restricted to its extension.
    void prepareExportSavePanel(QFileDialog* panel, bool wizardExportable, const QStringList& exportTypes = {});
    // Loads the current format's stored options into the controls.
    void reset();
    // Stores the choices: resolution (72 to 4,800 dpi), JPEG quality, TIFF
    // compression, export size and units.
    void exportOK();

    QComboBox* savePopup() const { return m_savePopup; }
    QCheckBox* exportFolderModeButton() const { return m_folderMode; }
    QStackedWidget* tabView() const { return m_tabView; }
    QLineEdit* currentResolutionField() const;
    QSlider* jpegCompressionSlider() const { return m_jpegSlider; }
    QComboBox* tiffCompressionPopup() const { return m_tiffCompression; }
    QCheckBox* pdfTransparentBackgroundButton() const { return m_pdfTransparent; }
    QCheckBox* tiffTransparentBackgroundButton() const { return m_tiffTransparent; }
    QCheckBox* gifTransparencyButton() const { return m_gifTransparency; }
    QComboBox* unitsPopup() const { return m_unitsPopup; }
    QLineEdit* widthField() const { return m_width; }
    QLineEdit* heightField() const { return m_height; }
    QWidget* formatControlsContentView() const { return m_formatControls; }
    QWidget* sizeControlsContentView() const { return m_sizeControls; }

    // The represented object of the selected format (an extension when the
    // document is wizard-exportable).
    QString currentTypeName() const;
    // The chosen export type.
    QString exportType() const;
    // What is written: the export type, or a folder ("public.directory") of
    // pictures of that type while the folder switch is on.
    QString writtenType() const;
    // Selects the format of a type; false when the pop-up has no such item.
    bool selectExportType(const QString& type);
    // A typed file name: when it ends in the extension of a format the
    // pop-up offers, that format is selected and the path is kept; any other
    // name gets the selected format's extension. A folder export keeps the
    // name as typed.
    QString followTypedName(const QString& path);
    // The units the size fields show.
    qint64 units() const { return m_units; }
    const GXExportSizeFormat& sizeFormat() const { return m_format; }
    // The size fields in points; a field that does not read counts with the
    // document's own length.
    QSizeF proposedDocumentSize() const;
    // Switches the size fields to other units, converting what they show.
    void setUnits(qint64 units);

private:
    void changeSaveType();
    void updateTabView();
    void updateControls();
    void changeResolution();
    void sizeFieldEdited(bool width);
    void sizeFieldFinished(QLineEdit* field);
    void setFormattedSize(const QSizeF& sizeInUnits);
    QSizeF documentSize() const;

    GX3Document* m_document = nullptr;
    QFileDialog* m_panel = nullptr;
    QStringList m_exportTypes;
    bool m_wizardExportable = false;

    QWidget* m_formatControls = nullptr;
    QWidget* m_sizeControls = nullptr;
    QComboBox* m_savePopup = nullptr;
    QStackedWidget* m_tabView = nullptr;
    QLineEdit* m_pdfResolution = nullptr;
    QLineEdit* m_jpegResolution = nullptr;
    QLineEdit* m_gifResolution = nullptr;
    QLineEdit* m_tiffResolution = nullptr;
    QCheckBox* m_pdfTransparent = nullptr;
    QCheckBox* m_tiffTransparent = nullptr;
    QCheckBox* m_gifTransparency = nullptr;
    QSlider* m_jpegSlider = nullptr;
    QComboBox* m_tiffCompression = nullptr;
    QCheckBox* m_folderMode = nullptr;
    QComboBox* m_unitsPopup = nullptr;
    QLineEdit* m_width = nullptr;
    QLineEdit* m_height = nullptr;
    QToolButton* m_fixedRatio = nullptr;

    qint64 m_units = 3;
    GXExportSizeFormat m_format;
};
