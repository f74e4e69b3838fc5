/*
 * Builds the controls shown with an export file dialog and keeps the format, its options and the
 * written size in step with the document, the preferences and the dialog. prepareExportSavePanel
 * fills the format pop-up and has to run before a format can be read. From then on each change of
 * format goes through changeSaveType, which remembers it, tells the document and the dialog, and
 * reloads the options through reset. Size texts pass through one shared format object that follows
 * the chosen unit, with points as the common measure between units. exportOK finally stores the
 * resolution, the format's options and, outside the wizard, the size.
 */
#include "Sources/Application/GXExportAccessory.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/TIFFWriter.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GX3DocumentExport.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// These names serve twice: as the object names of the option pages and as the answers of
// exportAccessoryPageOf. updateTabView finds a page by comparing the two, so both sides must use
// the same constants.
const QString kExportPagePDF = QStringLiteral("PDF");
const QString kExportPageJPEG = QStringLiteral("JPEG");
const QString kExportPageGIF = QStringLiteral("GIF");
const QString kExportPageTIFF = QStringLiteral("TIFF");

// One row of the format list. Pop-up items carry either the type or the extension as their data,
// and exportAccessoryTypeOf uses these rows to lead both back to the type.
struct ExportAccessoryFormat
{
    QString title;
    QString type;
    QString extension;
};

// Every format a document export knows, in the pop-up's order.
const QList<ExportAccessoryFormat>& exportAccessoryKnownFormats()
{
    using namespace GX3DocumentExport;
    // The order matters beyond the display, because the last choice is remembered as a position in
    // the pop-up. A format inserted in the middle would make a remembered position stand for
    // another format.
    static const QList<ExportAccessoryFormat> formats = {
        {QStringLiteral("PDF"), typePDF, QStringLiteral("pdf")},
        {QStringLiteral("TIFF"), typeTIFF, QStringLiteral("tiff")},
        {QStringLiteral("JPEG"), typeJPEG, QStringLiteral("jpg")},
        {QStringLiteral("PNG"), typePNG, QStringLiteral("png")},
        {QStringLiteral("GIF"), typeGIF, QStringLiteral("gif")},
        {QStringLiteral("EPS"), typeEPS, QStringLiteral("eps")},
    };
    return formats;
}

// The formats the pop-up offers. EPS only while the workspace reports a
// system older than the newest its version tests know; a Linux build
// reports the newest, so it offers no EPS.
QList<ExportAccessoryFormat> exportAccessoryFormats()
{
    // This is a copy, so removing a row leaves the shared list whole. EPS stands last, so the
    // positions 0 to 4 of the other formats are the same with and without it, and a remembered
    // position keeps its meaning.
    QList<ExportAccessoryFormat> offered = exportAccessoryKnownFormats();
    if (GXWorkspace::isSonomaOrBetter())
        offered.removeIf([](const ExportAccessoryFormat& format) { return format.type == GX3DocumentExport::typeEPS; });
    return offered;
}

// A type identifier, or an extension as the wizard-exportable list carries.
QString exportAccessoryTypeOf(const QString& representedObject)
{
    // An extension matches in any case, so "PNG" and "png" both give the PNG type. A text that
    // matches no row comes back unchanged, and an empty pop-up therefore gives an empty type,
    // which callers test for.
    for (const ExportAccessoryFormat& format : exportAccessoryKnownFormats()) {
        if (representedObject == format.type || representedObject.compare(format.extension, Qt::CaseInsensitive) == 0)
            return format.type;
    }
    return representedObject;
}

// The extensions a typed name may end in for a type: its own, and the
// longer or shorter spelling people also use.
QStringList exportAccessoryExtensionsOf(const QString& type)
{
    // For JPEG, "photo.jpg" and "photo.jpeg" both count as properly named. A type without an
    // extension gives an empty list, so no typed name can match it.
    const QString extension = GX3DocumentExport::fileNameExtensionForType(type);
    if (extension == QLatin1String("jpg"))
        return {extension, QStringLiteral("jpeg")};
    if (extension == QLatin1String("tiff"))
        return {extension, QStringLiteral("tif")};
    if (extension.isEmpty())
        return {};
    return {extension};
}

// The option page of a format: GIF, JPEG and TIFF have their own, every
// other format shows resolution and transparent background.
QString exportAccessoryPageOf(const QString& type)
{
    // The type may arrive as an extension, so it is resolved before the comparison. An unknown or
    // empty type ends at the PDF page, which means there is a page and a resolution field for any
    // input.
    const QString known = exportAccessoryTypeOf(type);
    if (known == GX3DocumentExport::typeGIF)
        return kExportPageGIF;
    if (known == GX3DocumentExport::typeJPEG)
        return kExportPageJPEG;
    if (known == GX3DocumentExport::typeTIFF)
        return kExportPageTIFF;
    return kExportPagePDF;
}

// Keeps a size field in editing while its text does not read.
class ExportSizeValidator : public QValidator
{
public:
    ExportSizeValidator(const GXExportSizeFormat* format, QObject* parent)
        : QValidator(parent)
        , m_format(format)
    {
    }
    State validate(QString& text, int&) const override
    {
        // Unreadable text is Intermediate and not Invalid, because a line edit refuses keystrokes
        // that lead to Invalid, and a user must be able to pass through texts such as an empty
        // field. While the text is Intermediate, the line edit holds back editingFinished, so
        // sizeFieldFinished does not run.
        return m_format->numberFromString(text) ? Acceptable : Intermediate;
    }

private:
    // Not owned. It points at the accessory's own format object, which setUnits overwrites in
    // place, so the validator follows a change of unit without being replaced.
    const GXExportSizeFormat* m_format;
};

} // namespace

// ---- Size format ---------------------------------------------------------------------------------

GXExportSizeFormat::GXExportSizeFormat(qint64 units, const QLocale& locale)
    : m_units(units)
    , m_locale(locale)
{
    // Each unit sets its decimals, its smallest accepted value and its suffix. No minimum is
    // smaller than what the decimals can show, so a value that reads is not written back as 0:
    // 0.03 cm with two decimals stays "0.03 cm". An unknown code becomes points, and m_units is
    // set to 3 to match.
    switch (units) {
    case 0:
        m_decimals = 1;
        m_minimum = 0.1;
        m_suffix = QStringLiteral("mm");
        break;
    case 1:
        m_decimals = 2;
        m_minimum = 0.01;
        m_suffix = QStringLiteral("in");
        break;
    case 2:
        m_decimals = 0;
        m_minimum = 1;
        m_suffix = QStringLiteral("px");
        break;
    case 4:
        m_decimals = 2;
        m_minimum = 0.03;
        m_suffix = QStringLiteral("cm");
        break;
    default:
        m_units = 3;
        m_decimals = 0;
        m_minimum = 1;
        m_suffix = QStringLiteral("pt");
        break;
    }
    // Whole numbers are written without grouping, decimals with it.
    m_locale.setNumberOptions(m_decimals == 0 ? QLocale::OmitGroupSeparator : QLocale::DefaultNumberOptions);
}

QString GXExportSizeFormat::stringFromNumber(double value) const
{
    // Infinity and NaN give an empty text, which numberFromString in turn does not accept.
    if (!std::isfinite(value))
        return QString();
    // Rounds to the unit's decimals before the test for zero. In inches 12.346 becomes 1234.6,
    // then 1235, then 12.35, written "12.35 in" in an English locale.
    const double rounded = std::round(value * std::pow(10.0, m_decimals)) / std::pow(10.0, m_decimals);
    // Catches negative zero too: -0.04 mm rounds to -0 and would otherwise be written with a minus
    // sign. The result, "0 mm", lies below the unit's minimum, so it does not read back as a size.
    if (rounded == 0)
        return QStringLiteral("0 ") + m_suffix;
    return m_locale.toString(rounded, 'f', m_decimals) + QLatin1Char(' ') + m_suffix;
}

std::optional<double> GXExportSizeFormat::numberFromString(const QString& text) const
{
    // The suffix is optional and the spaces around it are ignored, so "10", "10mm" and " 10 mm "
    // all read as 10 in millimetres. The suffix of another unit stays in the text and makes the
    // conversion fail; nothing is converted between units here.
    QString number = text.trimmed();
    if (number.endsWith(m_suffix))
        number.chop(m_suffix.size());
    number = number.trimmed();
    // The length is checked after the suffix is gone, so the limit of 32 characters applies to the
    // number alone.
    if (number.isEmpty() || number.size() > 32)
        return std::nullopt;
    bool ok = false;
    const double value = m_locale.toDouble(number, &ok);
    // Too small a value is refused and not raised to the minimum. The value is not rounded either:
    // "12.5 px" reads as 12.5, although the format would write it as a whole number.
    if (!ok || !std::isfinite(value) || value < m_minimum)
        return std::nullopt;
    return value;
}

// ---- Accessory -----------------------------------------------------------------------------------

GXExportAccessory::GXExportAccessory(GX3Document* document, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
{
    // Without a document, or with a unit code outside 0 to 4, the accessory works in points. The
    // format object is made after this check so that it and m_units agree.
    m_units = document ? document->units() : 3;
    if (m_units < 0 || m_units > 4)
        m_units = 3;
    m_format = GXExportSizeFormat(m_units);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // Format and its options.
    m_formatControls = new QWidget(this);
    m_formatControls->setObjectName(QStringLiteral("formatControlsContentView"));
    auto* formatLayout = new QVBoxLayout(m_formatControls);
    formatLayout->setContentsMargins(0, 0, 0, 0);
    auto* formatRow = new QHBoxLayout;
    auto* formatLabel = new QLabel(tr("F&ormat:"), m_formatControls);
    formatRow->addWidget(formatLabel);
    m_savePopup = new QComboBox(m_formatControls);
    m_savePopup->setObjectName(QStringLiteral("savePopup"));
    formatLabel->setBuddy(m_savePopup);
    formatRow->addWidget(m_savePopup);
    formatRow->addStretch(1);
    formatLayout->addLayout(formatRow);

    m_tabView = new QStackedWidget(m_formatControls);
    m_tabView->setObjectName(QStringLiteral("tabView"));
    auto makeResolutionRow = [this](QWidget* page, QGridLayout* grid, const QString& name) {
        grid->addWidget(new QLabel(tr("Resolution:"), page), 0, 0);
        auto* field = new QLineEdit(page);
        field->setObjectName(name);
        // The validator limits what can be typed; the stored value is clamped separately in
        // changeResolution and exportOK.
        field->setValidator(new QIntValidator(1, 999999, field));
        field->setMaximumWidth(80);
        grid->addWidget(field, 0, 1);
        grid->addWidget(new QLabel(tr("dpi"), page), 0, 2);
        grid->setColumnStretch(3, 1);
        // textEdited is sent for the user's typing and not for setText, so reset can fill the
        // field without storing the value again.
        connect(field, &QLineEdit::textEdited, this, &GXExportAccessory::changeResolution);
        return field;
    };
    auto makePage = [this](const QString& identifier) {
        auto* page = new QWidget(m_tabView);
        page->setObjectName(identifier);
        m_tabView->addWidget(page);
        return std::pair(page, new QGridLayout(page));
    };
    auto transparentBox = [this](QWidget* page, const QString& name) {
        auto* box = new QCheckBox(tr("Transparent background"), page);
        box->setObjectName(name);
        // Only the user's click changes the preference.
        connect(box, &QCheckBox::clicked, this,
                [](bool on) { GXPreferencesController::setExportTransparentBackground(on); });
        return box;
    };
    {
        auto [page, grid] = makePage(kExportPagePDF);
        m_pdfResolution = makeResolutionRow(page, grid, QStringLiteral("pdfResolution"));
        m_pdfTransparent = transparentBox(page, QStringLiteral("pdfTransparentBackground"));
        grid->addWidget(m_pdfTransparent, 1, 0, 1, 3);
    }
    {
        auto [page, grid] = makePage(kExportPageJPEG);
        m_jpegResolution = makeResolutionRow(page, grid, QStringLiteral("jpegResolution"));
        grid->addWidget(new QLabel(tr("Quality:"), page), 1, 0);
        m_jpegSlider = new QSlider(Qt::Horizontal, page);
        m_jpegSlider->setObjectName(QStringLiteral("jpegCompression"));
        m_jpegSlider->setRange(0, 100);
        grid->addWidget(m_jpegSlider, 1, 1, 1, 3);
        // valueChanged also fires when code moves the slider, which is why reset blocks the
        // signals. The slider's 0 to 100 becomes 0 to 1, so 85 is passed on as 0.85. The quality
        // kept per type, the one reset reads, is written in exportOK.
        connect(m_jpegSlider, &QSlider::valueChanged, this,
                [](int value) { GXPreferencesController::setCompressionFactor(float(value) / 100.0f); });
    }
    {
        auto [page, grid] = makePage(kExportPageGIF);
        m_gifResolution = makeResolutionRow(page, grid, QStringLiteral("gifResolution"));
        m_gifTransparency = new QCheckBox(tr("Transparency"), page);
        m_gifTransparency->setObjectName(QStringLiteral("gifTransparency"));
        grid->addWidget(m_gifTransparency, 1, 0, 1, 3);
        connect(m_gifTransparency, &QCheckBox::clicked, this,
                [](bool on) { GXPreferencesController::setGifDitherTransparency(on); });
    }
    {
        auto [page, grid] = makePage(kExportPageTIFF);
        m_tiffResolution = makeResolutionRow(page, grid, QStringLiteral("tiffResolution"));
        grid->addWidget(new QLabel(tr("Compression:"), page), 1, 0);
        m_tiffCompression = new QComboBox(page);
        m_tiffCompression->setObjectName(QStringLiteral("tiffCompression"));
        // The item data carries the writer's compression code. reset and exportOK work with that
        // code, so the items can be reordered or translated freely.
        m_tiffCompression->addItem(tr("None"), TIFFWriter::compressionNone);
        m_tiffCompression->addItem(tr("LZW"), TIFFWriter::compressionLZW);
        m_tiffCompression->addItem(tr("PackBits"), TIFFWriter::compressionPackBits);
        grid->addWidget(m_tiffCompression, 1, 1, 1, 2);
        m_tiffTransparent = transparentBox(page, QStringLiteral("tiffTransparentBackground"));
        grid->addWidget(m_tiffTransparent, 2, 0, 1, 3);
    }
    formatLayout->addWidget(m_tabView);
    layout->addWidget(m_formatControls);

    // Size.
    m_sizeControls = new QWidget(this);
    m_sizeControls->setObjectName(QStringLiteral("sizeControlsContentView"));
    auto* sizeRow = new QHBoxLayout(m_sizeControls);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    sizeRow->addWidget(new QLabel(tr("Size:"), m_sizeControls));
    m_width = new QLineEdit(m_sizeControls);
    m_width->setObjectName(QStringLiteral("exportWidth"));
    m_height = new QLineEdit(m_sizeControls);
    m_height->setObjectName(QStringLiteral("exportHeight"));
    for (QLineEdit* field : {m_width, m_height}) {
        // Both validators get the address of m_format, so that member must be assigned to and not
        // replaced by another object when the unit changes.
        field->setValidator(new ExportSizeValidator(&m_format, field));
        field->setMaximumWidth(110);
    }
    m_fixedRatio = new QToolButton(m_sizeControls);
    m_fixedRatio->setObjectName(QStringLiteral("fixedRatio"));
    m_fixedRatio->setToolTip(tr("The proportions of the design are kept"));
    // If the picture cannot be found, an equals sign keeps the button from being blank.
    const Image link = GXWorkspace::templateImageNamed(QStringLiteral("link_un"), ColorAdditions::sharpAlternateTextColor());
    if (!link.isNull())
        m_fixedRatio->setIcon(QIcon(QPixmap::fromImage(link.toQImage(2.0))));
    else
        m_fixedRatio->setText(QStringLiteral("="));
    m_unitsPopup = new QComboBox(m_sizeControls);
    m_unitsPopup->setObjectName(QStringLiteral("unitsPopup"));
    // The items are ordered for reading and not by unit code: centimetres are second but have code
    // 4. The unit therefore has to be taken from the item data, never from the index.
    m_unitsPopup->addItem(tr("Millimetres"), 0);
    m_unitsPopup->addItem(tr("Centimetres"), 4);
    m_unitsPopup->addItem(tr("Inches"), 1);
    m_unitsPopup->addItem(tr("Points"), 3);
    m_unitsPopup->addItem(tr("Pixels"), 2);
    sizeRow->addWidget(m_width);
    sizeRow->addWidget(m_fixedRatio);
    sizeRow->addWidget(m_height);
    sizeRow->addWidget(m_unitsPopup);
    sizeRow->addStretch(1);
    layout->addWidget(m_sizeControls);

    m_folderMode = new QCheckBox(tr("Export layers into a folder"), this);
    m_folderMode->setObjectName(QStringLiteral("exportFolderModeButton"));
    layout->addWidget(m_folderMode);

    // The controls show the document: its units, its size in them.
    m_unitsPopup->setCurrentIndex(std::max(0, m_unitsPopup->findData(m_units)));
    const double factor = GXWorkspace::convertDotToMeasurementUnits(m_units);
    setFormattedSize(documentSize() * factor);

    // The signals are connected after the first values are set, so that loading the controls does
    // not look like a choice by the user and change the remembered format.
    connect(m_savePopup, &QComboBox::currentIndexChanged, this, &GXExportAccessory::changeSaveType);
    connect(m_unitsPopup, &QComboBox::currentIndexChanged, this,
            [this] { setUnits(m_unitsPopup->currentData().toLongLong()); });
    connect(m_width, &QLineEdit::textEdited, this, [this] { sizeFieldEdited(true); });
    connect(m_height, &QLineEdit::textEdited, this, [this] { sizeFieldEdited(false); });
    connect(m_width, &QLineEdit::editingFinished, this, [this] { sizeFieldFinished(m_width); });
    connect(m_height, &QLineEdit::editingFinished, this, [this] { sizeFieldFinished(m_height); });
    // With the folder on, the document's type becomes the folder type, and the chosen format is
    // kept as the type for the folder's contents. Switching it off makes the chosen format the
    // document's type again.
    connect(m_folderMode, &QCheckBox::toggled, this, [this](bool on) {
        if (m_document) {
            m_document->setExportFolderMode(on);
            m_document->setExportFolderTypeName(exportType());
            m_document->setExportDocumentType(on ? GX3Document::folderType : exportType());
        }
        // A folder is written: no file name extension.
        if (m_panel)
            m_panel->setDefaultSuffix(on ? QString() : GX3DocumentExport::fileNameExtensionForType(exportType()));
    });
    // Runs last because it asks for the current resolution field. The pop-up is still empty here,
    // so that is the field of the PDF page, which must already exist.
    updateControls();
}

void GXExportAccessory::prepareExportSavePanel(QFileDialog* panel, bool wizardExportable,
                                               const QStringList& exportTypes)
{
    m_panel = panel;
    m_exportTypes = exportTypes;
    m_wizardExportable = wizardExportable;
    // Without the blocker, clear and the first addItem would each send an index change, and
    // changeSaveType would store position 0 over the remembered one before it is read below. The
    // closing call of changeSaveType does once what the blocked signals left out.
    const QSignalBlocker blocker(m_savePopup);
    m_savePopup->clear();
    if (!exportTypes.isEmpty()) {
        // Given types appear in the caller's order and keep the caller's text as item data. A type
        // that is not in the known list shows that text as its title.
        for (const QString& type : exportTypes) {
            const QString known = exportAccessoryTypeOf(type);
            QString title = type;
            for (const ExportAccessoryFormat& format : exportAccessoryKnownFormats()) {
                if (format.type == known)
                    title = format.title;
            }
            m_savePopup->addItem(title, type);
        }
    } else {
        for (const ExportAccessoryFormat& format : exportAccessoryFormats())
            m_savePopup->addItem(format.title, wizardExportable ? format.extension : format.type);
    }
    // The wizard remembers its choice under a key of its own, because its list can differ and a
    // position in one list means nothing in the other. A position outside the current list falls
    // back to the first item.
    const qint64 recent = exportTypes.isEmpty()
                              ? GXPreferencesController::resentSaveType()
                              : GXWorkspace::userDefaults().integerForKey(kWizardRecentSaveType);
    m_savePopup->setCurrentIndex(recent >= 0 && recent < m_savePopup->count() ? int(recent) : 0);

    // If the box was on, this runs its toggled handler, which reads the chosen format. The pop-up
    // therefore has to be filled and set before this line.
    m_folderMode->setChecked(false);
    const bool wizard = !exportTypes.isEmpty();
    m_sizeControls->setVisible(!wizard);
    m_folderMode->setVisible(!wizard);
    if (wizard) {
        m_formatControls->setFixedWidth(531);
        m_pdfTransparent->setVisible(false);
        m_tiffTransparent->setVisible(false);
        setFixedHeight(131);
    }
    changeSaveType();
}

QString GXExportAccessory::currentTypeName() const
{
    return m_savePopup->currentData().toString();
}

QString GXExportAccessory::exportType() const
{
    return exportAccessoryTypeOf(currentTypeName());
}

bool GXExportAccessory::selectExportType(const QString& type)
{
    // An item matches by its raw data or by the type that data stands for, so a type identifier
    // also finds items that carry an extension. Selecting a different item sends the index change
    // and so runs changeSaveType; when nothing matches, the choice stays as it was.
    for (int index = 0; index < m_savePopup->count(); ++index) {
        if (m_savePopup->itemData(index).toString() == type
            || exportAccessoryTypeOf(m_savePopup->itemData(index).toString()) == type) {
            m_savePopup->setCurrentIndex(index);
            return true;
        }
    }
    return false;
}

QString GXExportAccessory::followTypedName(const QString& path)
{
    // A folder's name has no format in it, so it is left as typed.
    if (m_folderMode->isChecked())
        return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const auto endsIn = [&suffix](const QString& type) {
        return !suffix.isEmpty() && exportAccessoryExtensionsOf(type).contains(suffix, Qt::CaseInsensitive);
    };
    // The current format is tried first, so a name that already fits does not move the pop-up.
    if (endsIn(exportType()))
        return path;
    // A known extension wins over the pop-up: "poster.jpg" typed while PDF is chosen switches the
    // format to JPEG and leaves the path alone. Only formats offered in the pop-up are considered.
    for (int index = 0; index < m_savePopup->count(); ++index) {
        if (endsIn(exportAccessoryTypeOf(m_savePopup->itemData(index).toString()))) {
            m_savePopup->setCurrentIndex(index);
            return path;
        }
    }
    const QString extension = GX3DocumentExport::fileNameExtensionForType(exportType());
    if (extension.isEmpty() || info.fileName().isEmpty())
        return path;
    // Any other ending is taken as part of the name. With PDF chosen, "poster" becomes
    // "poster.pdf" and "poster.v2" becomes "poster.v2.pdf". A path that ends in a slash has no
    // file name and was returned above.
    return path + QLatin1Char('.') + extension;
}

void GXExportAccessory::changeSaveType()
{
    const int index = m_savePopup->currentIndex();
    // An empty pop-up has index -1, which must not be remembered as a choice.
    if (index >= 0) {
        if (m_exportTypes.isEmpty())
            GXPreferencesController::setResentSaveType(index);
        else
            GXWorkspace::userDefaults().setInteger(index, kWizardRecentSaveType);
    }
    const QString type = exportType();
    if (m_document) {
        // The folder's type follows the pop-up at all times, but the document's own type stays the
        // folder type while the box is on.
        m_document->setExportFolderTypeName(type);
        if (!m_folderMode->isChecked())
            m_document->setExportDocumentType(type);
    }
    const QString extension = GX3DocumentExport::fileNameExtensionForType(type);
    if (m_panel && !extension.isEmpty()) {
        // Gives a filter such as "JPEG (*.jpg)". The default suffix is left alone in folder mode,
        // where the box's handler has cleared it.
        m_panel->setNameFilter(QStringLiteral("%1 (*.%2)").arg(m_savePopup->currentText(), extension));
        if (!m_folderMode->isChecked())
            m_panel->setDefaultSuffix(extension);
    }
    // Comes last, since the options are kept per type and have to be loaded for the new one.
    reset();
}

QLineEdit* GXExportAccessory::currentResolutionField() const
{
    const QString page = exportAccessoryPageOf(exportType());
    if (page == kExportPageJPEG)
        return m_jpegResolution;
    if (page == kExportPageGIF)
        return m_gifResolution;
    if (page == kExportPageTIFF)
        return m_tiffResolution;
    return m_pdfResolution;
}

void GXExportAccessory::reset()
{
    const QString type = exportType();
    if (type.isEmpty())
        return;
    const QString page = exportAccessoryPageOf(type);
    if (page == kExportPageJPEG) {
        // Showing the stored quality must not pass for a move by the user, which would write it to
        // the preference.
        const QSignalBlocker blocker(m_jpegSlider);
        // Rounding is needed because the product may fall just short: 0.29 times 100 is
        // 28.999999999999996, which would be cut to 28.
        m_jpegSlider->setValue(int(std::lround(GXWorkspace::qualityFactorForType(type) * 100)));
    } else if (page == kExportPageGIF) {
        m_gifTransparency->setChecked(GXPreferencesController::gifDitherTransparency());
    } else if (page == kExportPageTIFF) {
        const int item = m_tiffCompression->findData(int(GXWorkspace::compressionForType(type)));
        // A stored compression that has no item in the list is shown as LZW.
        m_tiffCompression->setCurrentIndex(item >= 0 ? item : m_tiffCompression->findData(TIFFWriter::compressionLZW));
    }
    currentResolutionField()->setText(QString::number(GXWorkspace::exportResolutionForType(type)));

    // The boxes show whether the design can have a transparent background
    // at all; the preference itself changes only by a click.
    const bool possible = !m_document || GX3DocumentExport::isTransparencyPossible(*m_document);
    const bool transparent = possible && GXPreferencesController::exportTransparentBackground();
    for (QCheckBox* box : {m_pdfTransparent, m_tiffTransparent}) {
        box->setEnabled(possible);
        box->setChecked(transparent);
    }
    updateTabView();
}

void GXExportAccessory::updateTabView()
{
    // The page is found by its object name, so the order in which the pages were added does not
    // matter.
    const QString page = exportAccessoryPageOf(exportType());
    for (int index = 0; index < m_tabView->count(); ++index) {
        if (m_tabView->widget(index)->objectName() == page)
            m_tabView->setCurrentIndex(index);
    }
    // Each page has its own resolution field, so the one now shown has to be enabled or disabled
    // again after a change of page.
    updateControls();
}

void GXExportAccessory::updateControls()
{
    // In pixels the resolution plays no part.
    currentResolutionField()->setEnabled(m_units != kUnitsPixels);
}

void GXExportAccessory::changeResolution()
{
    bool ok = false;
    const qint64 value = currentResolutionField()->text().toLongLong(&ok);
    // An empty or unreadable field leaves the stored resolution as it is. The clamped value goes
    // to the store alone; the text is not corrected, which would disturb the user while typing.
    if (!ok)
        return;
    GXWorkspace::setExportResolution(quint64(std::clamp(value, kMinimumResolution, kMaximumResolution)), exportType());
}

QSizeF GXExportAccessory::documentSize() const
{
    // Without a document this is an invalid size with both sides at -1, which sizeFieldEdited
    // recognises and stops at.
    return m_document ? m_document->size() : QSizeF();
}

void GXExportAccessory::setFormattedSize(const QSizeF& sizeInUnits)
{
    m_width->setText(m_format.stringFromNumber(sizeInUnits.width()));
    m_height->setText(m_format.stringFromNumber(sizeInUnits.height()));
}

void GXExportAccessory::sizeFieldEdited(bool width)
{
    const QSizeF document = documentSize();
    // Guards the divisions below, and without a document there are no proportions to keep.
    if (document.width() <= 0 || document.height() <= 0)
        return;
    const std::optional<double> value = m_format.numberFromString((width ? m_width : m_height)->text());
    if (!value)
        return;
    // The other side follows the document's ratio. For a document of 400 by 300, a width of 200
    // gives a height of 200 * 300 / 400 = 150. setText does not send textEdited, so the two fields
    // do not keep setting each other off.
    if (width)
        m_height->setText(m_format.stringFromNumber(*value * document.height() / document.width()));
    else
        m_width->setText(m_format.stringFromNumber(*value * document.width() / document.height()));
}

void GXExportAccessory::sizeFieldFinished(QLineEdit* field)
{
    const std::optional<double> value = m_format.numberFromString(field->text());
    if (!value)
        return;
    // The limits are in points, so the value is converted, clamped and converted back. This waits
    // until editing ends, because clamping at each keystroke would change a number that is half
    // typed.
    const double points = std::clamp(GXWorkspace::convertToDotValue(*value, m_units), kMinimumExportPoints,
                                     kMaximumExportPoints);
    const QString text = m_format.stringFromNumber(points * GXWorkspace::convertDotToMeasurementUnits(m_units));
    if (text != field->text())
        field->setText(text);
}

void GXExportAccessory::setUnits(qint64 units)
{
    if (units == m_units || units < 0 || units > 4)
        return;
    // The size must be read before the unit and the format change. Afterwards "25.4 mm" would not
    // read as inches, and the document's size would silently take the place of the user's. What is
    // read is the displayed, rounded text, so digits lost in one unit do not return when switching
    // back.
    const QSizeF points = proposedDocumentSize();
    m_units = units;
    m_format = GXExportSizeFormat(units);
    {
        const QSignalBlocker blocker(m_unitsPopup);
        m_unitsPopup->setCurrentIndex(std::max(0, m_unitsPopup->findData(units)));
    }
    setFormattedSize(points * GXWorkspace::convertDotToMeasurementUnits(units));
    updateControls();
}

QSizeF GXExportAccessory::proposedDocumentSize() const
{
    const QSizeF document = documentSize();
    // Each side is judged alone: one that does not read takes the document's side, while the other
    // keeps what was typed. The result is in points, whatever unit is shown.
    const std::optional<double> width = m_format.numberFromString(m_width->text());
    const std::optional<double> height = m_format.numberFromString(m_height->text());
    return {width ? GXWorkspace::convertToDotValue(*width, m_units) : document.width(),
            height ? GXWorkspace::convertToDotValue(*height, m_units) : document.height()};
}

QString GXExportAccessory::writtenType() const
{
    return m_folderMode->isChecked() ? GX3Document::folderType : exportType();
}

void GXExportAccessory::exportOK()
{
    const QString type = exportType();
    // With no format chosen there is no type to store settings under.
    if (m_savePopup->currentIndex() < 0 || type.isEmpty())
        return;
    bool ok = false;
    const qint64 resolution = currentResolutionField()->text().toLongLong(&ok);
    GXWorkspace::setExportResolution(
        quint64(std::clamp(ok ? resolution : kMinimumResolution, kMinimumResolution, kMaximumResolution)), type);
    const QString page = exportAccessoryPageOf(type);
    if (page == kExportPageJPEG)
        GXWorkspace::setQualityFactor(double(m_jpegSlider->value()) / 100.0, type);
    else if (page == kExportPageTIFF)
        GXWorkspace::setCompression(quint64(m_tiffCompression->currentData().toInt()), type);
    // The wizard hides the size controls, so their values are not the user's choice and must not
    // be stored.
    if (!m_exportTypes.isEmpty())
        return;
    GXWorkspace::setExportDocumentSize(proposedDocumentSize());
    GXWorkspace::setExportUnits(m_units);
}
