/*
 * Lets the user set a document's page size, units and margin in a sheet, then applies the answer
 * as one undoable step. updateDocument() fills the fields from the document; every edit, menu
 * choice or change of unit then goes through the text fields, which are themselves the store of
 * the proposed size. The unit in m_unitsValue and the one used for formatting have to agree with
 * that text, so they change together. OK records the size as recent and closes the dialog, whose
 * finished signal calls the stored callback. documentSetupSheetDidEnd() does the actual work on
 * the document.
 */
#include "Sources/Application/GXDocumentSetupController.h"

#include "Platform/Foundation/GeometryStrings.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

Q_LOGGING_CATEGORY(lcDocumentSetup, "glyphex.application.documentsetup")

namespace {

// The size is a "width:height" text in pixels, the same form that parsedSize() reads for recent
// sizes. The title is passed through tr() only when the menu is filled.
struct Preset
{
    const char* title;
    const char* size;
};

const Preset kPresets[] = {
    {"Facebook Image Post", "1200:628"}, {"Facebook Page Cover", "820:312"}, {"Instagram Reels", "1080:1920"},
    {"Instagram Story", "1080:1920"},    {"TikTok", "1080:1920"},            {"Twitter Header", "1500:500"},
    {"YouTube Channel Art", "2560:1440"}, {"YouTube Thumbnail", "1280:720"},  {"YouTube Shorts", "1080:1920"},
    {"AI Square", "1024:1024"},          {"AI Horizontal", "2048:1024"},     {"AI Vertical", "1024:2048"},
};

// The first two numbers of a size text ("1200:628", "{600, 400}").
QSizeF parsedSize(const QString& text)
{
    // Only a point counts as the decimal mark, whatever the user's locale. "1200:628" gives 1200 x
    // 628; a text with fewer than two numbers gives the default QSizeF, with sides of -1.
    static const QRegularExpression number(QStringLiteral("-?[0-9]+(?:\\.[0-9]+)?"));
    QList<double> values;
    for (auto it = number.globalMatch(text); it.hasNext() && values.size() < 2;)
        values.append(it.next().captured().toDouble());
    return values.size() == 2 ? QSizeF(values[0], values[1]) : QSizeF();
}

// Decimals, grouping and suffix of a unit's numbers.
struct Format
{
    int decimals;
    bool grouping;
    const char* suffix;
};

Format formatOf(qint32 unit)
{
    switch (unit) {
    case GXDocumentSetupController::kUnitInches:
        return {2, true, "in"};
    case GXDocumentSetupController::kUnitPixels:
        return {0, false, "px"};
    case GXDocumentSetupController::kUnitCentimetres:
        return {2, true, "cm"};
    case GXDocumentSetupController::kUnitMillimetres:
        // Millimetres have a format of their own: keeping the one before
        // would label a millimetre value "pt".
        return {2, true, "mm"};
    // Points and any unknown unit code share this format.
    default:
        return {0, false, "pt"};
    }
}

// Applied to values that were just converted, to take off the remainders of the arithmetic:
// 2.54321 inches becomes 2.54. Points keep two decimals here although their format shows none.
double roundedForUnit(double value, qint32 unit)
{
    // Pixels whole, halves away from zero; others to two decimals.
    return unit == GXDocumentSetupController::kUnitPixels ? std::round(value) : std::round(value * 100) / 100;
}

} // namespace

GXDocumentSetupController::GXDocumentSetupController(GX3Document* document, QObject* parent)
    : QObject(parent), m_document(document)
{
}

GXDocumentSetupController::~GXDocumentSetupController()
{
    // The dialog is built without a parent and handed to a window only when shown, so no owner can
    // be relied on to delete it.
    delete m_window.data();
}

GXDocumentSetupController* GXDocumentSetupController::sharedDocumentSetupController()
{
    // Being a child of qApp, the shared controller goes away with the application. The first call
    // therefore needs an existing QApplication.
    static GXDocumentSetupController* shared = new GXDocumentSetupController(nullptr, qApp);
    return shared;
}

// ---- Number formats ----------------------------------------------------------------------

QString GXDocumentSetupController::formattedValue(double value, qint32 unit)
{
    // Uses the user's locale, and valueOfText() parses with the same one, so a written text reads
    // back. With English settings 1234.5 inches becomes "1,234.50 in", while 1200 pixels stays
    // "1200 px" without grouping.
    const Format format = formatOf(unit);
    QLocale locale;
    if (!format.grouping)
        locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    // "0 in" for zero, as the format's zero section says.
    const QString number = value == 0 ? QStringLiteral("0") : locale.toString(value, 'f', format.decimals);
    return number + QLatin1Char(' ') + QLatin1String(format.suffix);
}

std::optional<double> GXDocumentSetupController::valueOfText(const QString& text, qint32 unit)
{
    // The suffix is optional, but only the one of the given unit is removed: with inches, "12.50
    // in" and "12.50" both give 12.5, while "12 cm" does not read. The second trim removes the
    // space that stood before the suffix.
    QString number = text.trimmed();
    const QString suffix = QLatin1String(formatOf(unit).suffix);
    if (number.endsWith(suffix))
        number.chop(suffix.size());
    number = number.trimmed();
    bool ok = false;
    const double value = QLocale().toDouble(number, &ok);
    if (ok && std::isfinite(value))
        return value;
    return std::nullopt;
}

// The smallest side accepted by isValidControlValues(), expressed in the unit itself. The inch,
// centimetre and millimetre values are each a little below one point (1/72 inch).
double GXDocumentSetupController::minimumForUnit(qint32 unit)
{
    switch (unit) {
    case kUnitInches:
        return 0.01;
    case kUnitCentimetres:
        return 0.03;
    case kUnitMillimetres:
        return 0.3;
    case kUnitPixels:
    case kUnitPoints:
        return 1;
    default:
        return 0;
    }
}

// ---- The dialog ----------------------------------------------------------------------------

QDialog* GXDocumentSetupController::window()
{
    // The widgets exist only after build(), so code that may run before the first showing has to
    // come through here, as updateDocument() does.
    if (!m_window)
        build();
    return m_window;
}

void GXDocumentSetupController::build()
{
    auto* dialog = new QDialog;
    dialog->setWindowTitle(tr("Document Size"));
    m_window = dialog;
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    m_background = new GXBackgroundView(dialog);
    if (!GXWorkspace::isTintedWindowColor())
        m_background->setColorName(QStringLiteral("windowColor"));
    outer->addWidget(m_background);
    auto* grid = new QGridLayout(m_background);

    // The widgets start without a parent; adding them to the grid makes them children of the
    // background view, which then owns them.
    m_sizes = new QComboBox;
    m_width = new QLineEdit;
    m_height = new QLineEdit;
    m_units = new QComboBox;
    const std::pair<const char*, qint32> unitItems[] = {{"Millimeters", kUnitMillimetres}, {"Inches", kUnitInches},
                                                        {"Pixels", kUnitPixels},          {"Points", kUnitPoints},
                                                        {"Centimeters", kUnitCentimetres}};
    // The unit code is stored with each item, and the rest of the code looks units up by that
    // code. The order of the list can therefore change freely.
    for (const auto& [title, code] : unitItems)
        m_units->addItem(tr(title), code);
    m_aspect = new QToolButton;
    m_aspect->setCheckable(true);
    m_aspect->setToolTip(tr("Maintain aspect ratio"));
    const QColor tint = QApplication::palette().color(QPalette::HighlightedText);
    // One icon carries both pictures; the button picks the linked or unlinked one from its checked
    // state, so no code has to swap them.
    QIcon chain;
    chain.addPixmap(QPixmap::fromImage(GXWorkspace::templateImageNamed(QStringLiteral("link_un"), tint).toQImage()),
                    QIcon::Normal, QIcon::Off);
    chain.addPixmap(QPixmap::fromImage(GXWorkspace::templateImageNamed(QStringLiteral("link"), tint).toQImage()),
                    QIcon::Normal, QIcon::On);
    m_aspect->setIcon(chain);
    m_resample = new QCheckBox(tr("Resample layers"));
    m_marginField = new QLineEdit;
    m_marginStepper = new QSpinBox;
    m_marginStepper->setRange(0, int(kMaxSide));
    const QString marginTip = tr("Press 'Set Sizes' to upate values");
    m_marginField->setToolTip(marginTip);
    m_marginStepper->setToolTip(marginTip);
    m_ok = new QPushButton(tr("OK"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"));

    grid->addWidget(m_sizes, 0, 0, 1, 4);
    grid->addWidget(new QLabel(tr("Width:")), 1, 0);
    grid->addWidget(m_width, 1, 1);
    grid->addWidget(m_aspect, 1, 2, 2, 1);
    grid->addWidget(m_units, 1, 3);
    grid->addWidget(new QLabel(tr("Height:")), 2, 0);
    grid->addWidget(m_height, 2, 1);
    grid->addWidget(m_resample, 3, 1, 1, 3);
    grid->addWidget(new QLabel(tr("Margin:")), 4, 0);
    grid->addWidget(m_marginField, 4, 1);
    grid->addWidget(m_marginStepper, 4, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(m_ok);
    grid->addLayout(buttons, 5, 0, 1, 4);

    // Initial values for a dialog shown before any document was given. The units have to be set
    // before updateControls() at the end, which formats the margin with them.
    m_unitsValue = kUnitPoints;
    m_formatUnit = kUnitPoints;
    m_units->setCurrentIndex(m_units->findData(kUnitPoints));
    m_resample->setChecked(true);
    m_margin = 0;

    connect(m_ok, &QPushButton::clicked, this, &GXDocumentSetupController::okButton);
    connect(cancel, &QPushButton::clicked, this, &GXDocumentSetupController::cancelButton);
    // activated reports only choices made by the user. Selecting an entry from code, as
    // validateRecentDocSizeControls() does, does not load that entry again.
    connect(m_sizes, &QComboBox::activated, this, &GXDocumentSetupController::changeDocSizePopup);
    connect(m_units, &QComboBox::activated, this, [this](int) { unitsPopUpButton(); });
    connect(m_aspect, &QToolButton::toggled, this, [this](bool) { fixedAspectRatioChange(); });
    connect(m_width, &QLineEdit::textEdited, this, [this] { controlTextDidChange(m_width); });
    connect(m_height, &QLineEdit::textEdited, this, [this] { controlTextDidChange(m_height); });
    connect(m_width, &QLineEdit::editingFinished, this, [this] { controlTextDidEndEditing(m_width); });
    connect(m_height, &QLineEdit::editingFinished, this, [this] { controlTextDidEndEditing(m_height); });
    connect(m_marginField, &QLineEdit::editingFinished, this, [this] { controlTextDidEndEditing(m_marginField); });
    // Unlike the signals above, valueChanged also fires when code sets the value. The flag stops
    // updateControls() from calling itself through this path.
    connect(m_marginStepper, &QSpinBox::valueChanged, this, [this](int) {
        if (!m_updating)
            magrinResizeToLayer(true);
    });
    // Each way of closing the dialog arrives here, Escape included, and anything other than
    // Accepted is passed on as 0.
    connect(dialog, &QDialog::finished, this, [this](int code) {
        if (m_didEnd)
            m_didEnd(*this, code == QDialog::Accepted ? 1 : 0);
    });
    updateControls();
}

bool GXDocumentSetupController::showSheetForDocument(GX3Document* document, QWidget* parent, DidEnd didEnd)
{
    QDialog* dialog = window();
    // Without a document the sheet opens with the values and the document it had before.
    if (document) {
        updateDocument(document);
        m_width->setFocus();
    }
    // The callback has to be in place before the sheet opens, because open() returns at once and
    // the result comes later through finished. The return value true says only that the sheet was
    // opened.
    m_didEnd = std::move(didEnd);
    dialog->setParent(parent, dialog->windowFlags() | Qt::Sheet);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    return true;
}

void GXDocumentSetupController::updateDocument(GX3Document* document)
{
    // Makes sure that the widgets used below exist.
    window();
    m_document = document;
    if (!document)
        return;
    // The order matters: the units and the filled menu come before setFormattedSize(), which
    // formats with the unit and ends by selecting the menu entry that matches. The margin is not
    // reset and carries over from the document before.
    m_unitsValue = document->units();
    m_units->setCurrentIndex(m_units->findData(m_unitsValue));
    m_resample->setChecked(true);
    fillRecentDocSizeMenu();
    m_formatUnit = m_unitsValue;
    setFormattedSize(document->size() * GXWorkspace::convertDotToMeasurementUnits(m_unitsValue));
    updateControls();
}

// ---- Values --------------------------------------------------------------------------------

double GXDocumentSetupController::fieldValue(const QLineEdit* field) const
{
    // A text that the locale's format refuses gets a second try as a plain number with a decimal
    // point. If that fails too the result is 0, which disables OK while the user is typing in a
    // size field.
    if (const std::optional<double> value = valueOfText(field->text(), formatUnit()))
        return *value;
    bool ok = false;
    const double plain = field->text().toDouble(&ok);
    return ok ? plain : 0.0;
}

QSizeF GXDocumentSetupController::proposedDocumentSize() const
{
    // Undoes the conversion made when the fields were filled. If the factor for inches is 1/72, a
    // field of 2 in gives 2 / (1/72) = 144.
    const double factor = GXWorkspace::convertDotToMeasurementUnits(m_unitsValue);
    return QSizeF(fieldValue(m_width) / factor, fieldValue(m_height) / factor);
}

qint32 GXDocumentSetupController::units() const
{
    // Before the dialog is built there is no menu to ask, so the stored unit answers.
    return m_units ? m_units->currentData().toInt() : m_unitsValue;
}

bool GXDocumentSetupController::proposedResampleLayers() const
{
    return m_resample && m_resample->isChecked();
}

bool GXDocumentSetupController::isFixedAspectRatio() const
{
    return !(m_aspect && m_aspect->isChecked());
}

void GXDocumentSetupController::setFormattedWidth(double value)
{
    m_width->setText(formattedValue(value, formatUnit()));
}

void GXDocumentSetupController::setFormattedHeight(double value)
{
    m_height->setText(formattedValue(value, formatUnit()));
}

void GXDocumentSetupController::setFormattedSize(const QSizeF& size)
{
    setFormattedWidth(size.width());
    setFormattedHeight(size.height());
    // Has to follow both fields, since it reads them back to find the matching menu entry.
    validateRecentDocSizeControls();
}

void GXDocumentSetupController::updateControls()
{
    // Brings the stepper and the margin field in line with m_margin, which is a whole number
    // independent of the unit. The stepper shows it directly, while the field shows it converted,
    // except for pixels, where the number is used as it is.
    m_updating = true;
    m_marginStepper->setValue(int(m_margin));
    m_updating = false;
    const double shown = m_unitsValue == kUnitPixels
                             ? double(m_margin)
                             : m_margin * GXWorkspace::convertDotToMeasurementUnits(m_unitsValue);
    m_marginField->setText(formattedValue(shown, formatUnit()));
}

void GXDocumentSetupController::loadSizesFromDocument()
{
    if (m_document)
        setFormattedSize(m_document->size() * GXWorkspace::convertDotToMeasurementUnits(m_unitsValue));
}

bool GXDocumentSetupController::isValidControlValues() const
{
    // Uses valueOfText() and not fieldValue(), so that unreadable text is told apart from a zero.
    // Sizes have to reach the unit's minimum; the margin may be 0.
    const double minimum = minimumForUnit(formatUnit());
    const std::optional<double> width = valueOfText(m_width->text(), formatUnit());
    const std::optional<double> height = valueOfText(m_height->text(), formatUnit());
    const std::optional<double> margin = valueOfText(m_marginField->text(), formatUnit());
    return width && height && margin && *width >= minimum && *height >= minimum && *margin >= 0;
}

// ---- The size menu ---------------------------------------------------------------------------

void GXDocumentSetupController::fillRecentDocSizeMenu()
{
    // Selectable sizes carry a map with size and unit as their data, and a tag under UserRole + 1
    // tells the kinds apart. The title, the separators and the suggestion hold no map, which is
    // how the other methods skip them.
    m_sizes->clear();
    m_sizes->addItem(tr("Presets"), QVariant());
    m_sizes->setItemData(0, kTagTitle, Qt::UserRole + 1);
    for (const Preset& preset : kPresets) {
        QVariantMap entry{{QStringLiteral("size"), QString::fromLatin1(preset.size)},
                          {QStringLiteral("unit"), QStringLiteral("px")}};
        m_sizes->addItem(tr(preset.title), entry);
        m_sizes->setItemData(m_sizes->count() - 1, kTagPreset, Qt::UserRole + 1);
    }
    m_sizes->insertSeparator(m_sizes->count());
    for (const QVariant& recent : GXPreferencesController::recentDocumentSizes()) {
        const QVariantMap entry = recent.toMap();
        const QString unit = entry.value(QStringLiteral("unit")).toString();
        const QSizeF size = parsedSize(entry.value(QStringLiteral("size")).toString());
        // Decimals by unit: one for centimetres, two for inches, none otherwise. The unit is
        // passed as UTF-8, which is what asprintf() expects for %s.
        const char* pattern = unit == QLatin1String("cm") ? "%.1f x %.1f %s"
                              : unit == QLatin1String("in") ? "%.2f x %.2f %s"
                                                            : "%.0f x %.0f %s";
        const QString title = QString::asprintf(pattern, size.width(), size.height(), tr(unit.toUtf8()).toUtf8().constData());
        m_sizes->addItem(title, entry);
        m_sizes->setItemData(m_sizes->count() - 1, kTagRecent, Qt::UserRole + 1);
    }
    m_sizes->insertSeparator(m_sizes->count());
    m_sizes->addItem(tr("Suggest Size"), QVariant());
    m_sizes->setItemData(m_sizes->count() - 1, kTagSuggest, Qt::UserRole + 1);
}

void GXDocumentSetupController::validateRecentDocSizeControls()
{
    // An entry's unit may match by its code or by its name; failing both, the entry is skipped.
    const QString unit = GXWorkspace::stringFromUnit(m_unitsValue);
    const double width = fieldValue(m_width), height = fieldValue(m_height);
    for (int i = 0; i < m_sizes->count(); ++i) {
        const QVariant data = m_sizes->itemData(i);
        if (data.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = data.toMap();
        if (GXWorkspace::unitFormString(entry.value(QStringLiteral("unit")).toString()) != m_unitsValue
            && entry.value(QStringLiteral("unit")).toString() != unit)
            continue;
        const QSizeF size = parsedSize(entry.value(QStringLiteral("size")).toString());
        // The tolerance absorbs rounding from text and conversion. The first match wins: in
        // pixels, 1080 x 1920 selects "Instagram Reels", the first of the presets with that size.
        // Without a match the selection stays where it was.
        if (std::abs(size.width() - width) < 0.0001 && std::abs(size.height() - height) < 0.0001) {
            m_sizes->setCurrentIndex(i);
            return;
        }
    }
}

int GXDocumentSetupController::indexOfSizesPopupForSize(const QSizeF& size) const
{
    if (m_sizes->count() <= 1)
        return 0;
    // Compares the numbers found in the visible titles. The preset names contain none, so only
    // recent sizes can match; 0, the menu's title, stands for no match.
    for (int i = 1; i < m_sizes->count(); ++i)
        if (!m_sizes->itemText(i).isEmpty() && parsedSize(m_sizes->itemText(i)) == size)
            return i;
    return 0;
}

void GXDocumentSetupController::changeDocSizePopup(int index)
{
    const int tag = m_sizes->itemData(index, Qt::UserRole + 1).toInt();
    // The suggestion has no size of its own and is computed from the layers instead.
    if (tag == kTagSuggest) {
        resizeToLayers();
        return;
    }
    const QVariant data = m_sizes->itemData(index);
    if (data.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap entry = data.toMap();
    const QSizeF size = parsedSize(entry.value(QStringLiteral("size")).toString());
    const qint32 unit = qint32(GXWorkspace::unitFormString(entry.value(QStringLiteral("unit")).toString()));
    // The unit is switched first. That converts the old field values, which the entry's own size
    // then replaces; in the opposite order the new size would be converted as if it were in the
    // old unit.
    m_units->setCurrentIndex(m_units->findData(unit));
    unitsPopUpButton();
    setFormattedSize(size);
    if (tag == kTagPreset) {
        // With signals on, checking the button would run fixedAspectRatioChange(), which could
        // overwrite the chosen preset with numbers derived from the document.
        m_aspect->blockSignals(true);
        m_aspect->setChecked(true);
        m_aspect->blockSignals(false);
    }
}

void GXDocumentSetupController::unitsPopUpButton()
{
    const qint32 selected = m_units->currentData().toInt();
    const double from = GXWorkspace::convertDotToMeasurementUnits(m_unitsValue);
    const double to = GXWorkspace::convertDotToMeasurementUnits(selected);
    // Both fields are read while the old unit is still in force, since reading depends on its
    // suffix. Dividing by the old factor and multiplying by the new one turns 2 in into 5.08 cm
    // when the factors stand at 1 to 2.54.
    const double width = roundedForUnit(fieldValue(m_width) / from * to, selected);
    const double height = roundedForUnit(fieldValue(m_height) / from * to, selected);
    m_unitsValue = selected;
    m_formatUnit = selected;
    setFormattedWidth(width);
    setFormattedHeight(height);
    validateRecentDocSizeControls();
    updateControls();
}

// ---- Editing ----------------------------------------------------------------------------------

void GXDocumentSetupController::controlTextDidChange(QLineEdit* field)
{
    if (field != m_width && field != m_height)
        return;
    const QSizeF document = m_document ? m_document->size() : QSizeF();
    // With the ratio kept, the untouched side follows the document's proportions: for a 600 x 400
    // document a typed width of 300 gives 300 * 400 / 600 = 200. The field being typed in is not
    // rewritten, so the cursor stays put.
    if (m_aspect->isChecked() && document.width() != 0 && document.height() != 0) {
        if (field == m_width)
            setFormattedHeight(fieldValue(m_width) * document.height() / document.width());
        else
            setFormattedWidth(fieldValue(m_height) * document.width() / document.height());
    }
    validateRecentDocSizeControls();
    // A field that is empty or does not read counts as 0 and disables OK as well.
    m_ok->setEnabled(fieldValue(m_width) != 0 && fieldValue(m_height) != 0);
}

void GXDocumentSetupController::controlTextDidEndEditing(QLineEdit* field)
{
    if (field == m_marginField) {
        magrinResizeToLayer(false);
    } else if (field == m_width || field == m_height) {
        if (const std::optional<double> value = valueOfText(field->text(), formatUnit())) {
            const double factor = GXWorkspace::convertDotToMeasurementUnits(m_unitsValue);
            // The limits apply to the converted value, so they are the same page size in every
            // unit. The result is converted back and rounded before it is shown.
            const double pixels = std::clamp(*value / factor, kMinSide, kMaxSide);
            const QString text = formattedValue(roundedForUnit(pixels * factor, m_unitsValue), formatUnit());
            if (text != field->text())
                field->setText(text);
        }
    }
    // Index 0 is only the menu's title, so the selection changes only for a real match.
    if (const int index = indexOfSizesPopupForSize(QSizeF(fieldValue(m_width), fieldValue(m_height))); index > 0)
        m_sizes->setCurrentIndex(index);
}

void GXDocumentSetupController::fixedAspectRatioChange()
{
    if (!m_aspect->isChecked())
        return;
    const QSizeF document = m_document ? m_document->size() : QSizeF();
    // The field with the focus leads and the other one follows. A click on a QToolButton does not
    // take the focus by default, so the field edited last usually still has it. With the focus
    // elsewhere both sides return to the document's size.
    QWidget* focus = QApplication::focusWidget();
    if (focus == m_width && document.width() != 0)
        setFormattedHeight(fieldValue(m_width) * document.height() / document.width());
    else if (focus == m_height && document.height() != 0)
        setFormattedWidth(fieldValue(m_height) * document.width() / document.height());
    else
        loadSizesFromDocument();
    validateRecentDocSizeControls();
}

void GXDocumentSetupController::resizeToLayers()
{
    if (!m_document)
        return;
    // The bounds of the layers, with the margin as a gap, become the proposed page size. This is
    // where the margin takes effect; changing it does not alter the size fields by itself.
    const QRectF bounds = m_document->totalLayersBoundsWithGap(m_margin);
    const double factor = m_unitsValue == kUnitPixels ? 1.0 : GXWorkspace::convertDotToMeasurementUnits(m_unitsValue);
    setFormattedSize(bounds.size() * factor);
    // With resampling left on, accepting the sheet would scale the layers along with the page that
    // was just fitted to them.
    m_resample->setChecked(false);
}

void GXDocumentSetupController::magrinResizeToLayer(bool fromStepper)
{
    // The stepper already counts in the margin's own measure, whereas typed text is in the current
    // unit and has to be converted. Pixels are cut to whole numbers, 12.7 to 12; other units are
    // rounded after conversion.
    const double factor = GXWorkspace::convertDotToMeasurementUnits(m_unitsValue);
    if (fromStepper) {
        m_margin = quint32(std::max(0, m_marginStepper->value()));
    } else {
        const double value = fieldValue(m_marginField);
        const double pixels = m_unitsValue == kUnitPixels ? std::trunc(value) : std::round(value / factor);
        // Clamped before the cast, because converting a negative or too large double to an
        // unsigned integer is undefined.
        m_margin = quint32(std::clamp(pixels, 0.0, kMaxSide));
    }
    updateControls();
}

// ---- Ending --------------------------------------------------------------------------------------

void GXDocumentSetupController::okButton()
{
    // Invalid input leaves the sheet open for correction, and nothing is added to the recent
    // sizes.
    if (!isValidControlValues()) {
        QApplication::beep();
        return;
    }
    // Stored in the unit shown, not converted, so the menu later offers the numbers the user saw.
    // This happens before finish(), which already runs the callback.
    GXPreferencesController::addRecentDocumentSize(QSizeF(fieldValue(m_width), fieldValue(m_height)), m_unitsValue);
    finish(QDialog::Accepted);
}

void GXDocumentSetupController::cancelButton()
{
    finish(QDialog::Rejected);
}

void GXDocumentSetupController::finish(int code)
{
    // done() emits finished, so the callback has normally run by the time this returns.
    if (m_window)
        m_window->done(code);
}

void documentSetupSheetDidEnd(GX3Document& document, const GXDocumentSetupController& controller, int returnCode)
{
    if (returnCode != 1)
        return;
    // Taken before anything changes, as both the scale and the test for a real resize need the old
    // value.
    const QSizeF oldSize = document.size();
    const QSizeF newSize = controller.proposedDocumentSize();
    const auto usable = [](const QSizeF& s) {
        return std::isfinite(s.width()) && std::isfinite(s.height()) && s.width() > 0 && s.height() > 0;
    };
    // Rejects sides that are zero, negative or not finite before an undo group is opened, so a
    // refused size leaves no empty undo step behind.
    if (!usable(newSize)) {
        qCWarning(lcDocumentSetup) << "Document size" << newSize << "refused; nothing changed";
    } else {
        GXUndoManager& undo = *document.undoManager();
        // Scaling, moving, backgrounds and the new size are collected in one group, so a single
        // undo takes them all back.
        undo.beginUndoGrouping();
        // Half a point is what the sheet's rounding may leave of an
        // unchanged side: a change of units alone moves nothing.
        const bool resized = std::abs(newSize.width() - oldSize.width()) > 0.5
                             || std::abs(newSize.height() - oldSize.height()) > 0.5;
        if (resized) {
            const QList<GX3Layer*> layers = document.layerPointers();
            // The ratio divides by the old size: a page without one is
            // resized without resampling.
            if (controller.proposedResampleLayers() && usable(oldSize)) {
                QVariantMap info;
                // The smaller ratio is used so that the design keeps its proportions and still
                // fits. Going from 600 x 400 to 1200 x 600 gives the ratios 2 and 1.5, and the
                // layers are scaled by 1.5.
                info.insert(GX3Layer::key_scale,
                            std::min(newSize.width() / oldSize.width(), newSize.height() / oldSize.height()));
                info.insert(GX3Layer::key_oldDocSize, GeometryStrings::stringFromSize(oldSize));
                info.insert(GX3Layer::key_newDocSize, GeometryStrings::stringFromSize(newSize));
                document.allParametresScaleWithInfoForLayers(info, layers);
            }
            // The design centred in the new page; without a visible layer
            // there is nothing to centre.
            const QRectF design = document.totalLayersBoundsWithGap(0);
            // The bounds were measured after the scaling, so the offset fits the layers as they
            // are now. On a 1200 x 600 page a design centred at (450, 300) moves by (150, 0).
            if (!layers.isEmpty() && !design.isNull()) {
                const QPointF offset(newSize.width() / 2 - design.center().x(),
                                     newSize.height() / 2 - design.center().y());
                document.moveByPointForLayers(offset, layers);
            }
            // Background layers were scaled and moved along with the others, so this has to come
            // afterwards: it stretches them over the whole new page.
            QList<QObject*> backgrounds;
            for (GX3Layer* layer : layers)
                if (layer->tag() == GX3Layer::kTagBackgroundLayer)
                    backgrounds.append(layer);
            if (!backgrounds.isEmpty())
                document.setOneValueWithKeyForTargets(QRectF(QPointF(0, 0), newSize), QStringLiteral("bounds"),
                                                      backgrounds);
        }
        // Last, so that the step carries the size change's name.
        document.setDocumentSizeWithUndo(newSize, controller.units());
        // Reached for a change of units alone too, in which case the group holds just the size and
        // units step.
        undo.endUndoGrouping();
    }
    // Observers re-read the size and units after every OK.
    NotificationCenter::defaultCenter().post(QStringLiteral("GXDocumentMeasurementDidChange"), &document);
}
