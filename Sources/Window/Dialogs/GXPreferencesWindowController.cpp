/*
 * Builds the preferences window and carries values both ways between its controls and the stored
 * settings. showDialog() has updateControls() read the settings in; a user's change comes back
 * through changePref(), which picks a branch by the sending control, stores the value and, where
 * views or the appearance depend on it, posts a notification. Both directions share m_updating:
 * while it is set, changePref() returns at once, so a value written by code is not taken for a
 * user's change. The update-check box bypasses changePref() and uses the UpdateChecks callbacks.
 */
#include "Sources/Window/Dialogs/GXPreferencesWindowController.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/SequentialArchive.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Document/WindowAdditions.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(lcPreferencesWindow, "glyphex.window.preferences")

namespace {

// Filled by the first sharedPreferences() call and emptied when the application is about to quit.
GXPreferencesWindowController* s_sharedPreferencesWindow = nullptr;

// The cells of the background choice, by their stored values.
constexpr int kPrefsChequerboardCellTag = 0;
// Both numbers serve as button ids in m_backgroundMatrix; changePref() stores the checked button's
// representedObject text, not the id.
constexpr int kPrefsPlainColorCellTag = 1;

// The pasteboard formats the picture put on the clipboard may take; the
// stored tag picks one (1 by default).
struct PrefsPasteboardFormat
{
    // Only marked for translation in the table; tr() in buildControls() looks the text up when the
    // combo box is filled.
    const char* title;
    int tag;
};
constexpr PrefsPasteboardFormat kPrefsPasteboardFormats[] = {
    {QT_TRANSLATE_NOOP("GXPreferencesWindowController", "PDF"), 0},
    {QT_TRANSLATE_NOOP("GXPreferencesWindowController", "PNG"), 1},
    {QT_TRANSLATE_NOOP("GXPreferencesWindowController", "TIFF"), 2},
};

} // namespace

GXPreferencesWindowController* GXPreferencesWindowController::sharedPreferences()
{
    if (!s_sharedPreferencesWindow) {
        s_sharedPreferencesWindow = new GXPreferencesWindowController();
        // A widget must be gone before the QApplication is, so the window is deleted at
        // aboutToQuit and not left to the end of the process. std::exchange() empties the pointer
        // before the deletion starts.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp,
                         [] { delete std::exchange(s_sharedPreferencesWindow, nullptr); });
    }
    return s_sharedPreferencesWindow;
}

// The window has no WA_DeleteOnClose, so closing merely hides it and m_runningAppearanceTag keeps
// the value taken here, whatever is later chosen in the pop-up.
GXPreferencesWindowController::GXPreferencesWindowController(QWidget* parent)
    : QDialog(parent)
    , m_runningAppearanceTag(GXEnvironment::runningAppearanceTag())
    , m_urlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("GXPreferencesWindow"));
    setWindowTitle(tr("Preferences"));
    setModal(false);
    // The controls read the settings when the window shows (showDialog).
    buildControls();
}

void GXPreferencesWindowController::buildControls()
{
    auto* form = new QFormLayout;

    m_marginSlider = new QSlider(Qt::Horizontal);
    m_marginSlider->setRange(0, kMaxMargin);
    m_marginTextField = new QLineEdit;
    m_marginTextField->setValidator(new QIntValidator(0, kMaxMargin, m_marginTextField));
    m_marginTextField->setMaximumWidth(60);
    auto* marginRow = new QHBoxLayout;
    marginRow->addWidget(m_marginSlider, 1);
    marginRow->addWidget(m_marginTextField);
    marginRow->addWidget(new QLabel(tr("pt")));
    form->addRow(tr("Margin:"), marginRow);

    m_resolutionTextField = new QLineEdit;
    // The validator refuses 1300 while it is typed, but lets 50 stand as a possible start of a
    // longer number. QLineEdit does not emit editingFinished for such an unfinished value.
    m_resolutionTextField->setValidator(new QIntValidator(72, 1200, m_resolutionTextField));
    m_resolutionTextField->setMaximumWidth(60);
    auto* resolutionRow = new QHBoxLayout;
    resolutionRow->addWidget(m_resolutionTextField);
    resolutionRow->addWidget(new QLabel(tr("dpi")));
    resolutionRow->addStretch(1);
    form->addRow(tr("Clipboard resolution:"), resolutionRow);

    m_formatPBoard = new QComboBox;
    // The tag goes in as item data, so reading and storing work with the tag and do not depend on
    // an entry's position or translated title.
    for (const PrefsPasteboardFormat& format : kPrefsPasteboardFormats)
        m_formatPBoard->addItem(tr(format.title), format.tag);
    form->addRow(tr("Clipboard format:"), m_formatPBoard);

    m_onlyCPUButton = new QCheckBox(tr("Render on the processor only"));
    form->addRow(QString(), m_onlyCPUButton);

    m_backgroundMatrix = new QButtonGroup(this);
    m_plainColorButton = new QRadioButton(tr("Colour"));
    m_chequerboardButton = new QRadioButton(tr("Chequerboard"));
    // These texts are what gets stored for the background. selectBackground() finds a button by
    // them and selectedBackground() returns them, so a changed text would no longer match settings
    // already saved.
    m_plainColorButton->setProperty("representedObject", QStringLiteral("WhiteColor"));
    m_chequerboardButton->setProperty("representedObject", QStringLiteral("ChessDesc"));
    m_backgroundMatrix->addButton(m_chequerboardButton, kPrefsChequerboardCellTag);
    m_backgroundMatrix->addButton(m_plainColorButton, kPrefsPlainColorCellTag);
    m_backgroundColorWell = new GXColorWell(this);
    auto* backgroundRow = new QHBoxLayout;
    backgroundRow->addWidget(m_plainColorButton);
    backgroundRow->addWidget(m_backgroundColorWell);
    backgroundRow->addSpacing(12);
    backgroundRow->addWidget(m_chequerboardButton);
    backgroundRow->addStretch(1);
    form->addRow(tr("Canvas background:"), backgroundRow);

    m_blurGlassOverlayButton = new QCheckBox(tr("Dim the canvas outside the document"));
    form->addRow(QString(), m_blurGlassOverlayButton);

    m_autoCheckUpdatesButton = new QCheckBox(tr("Check for updates automatically"));
    form->addRow(QString(), m_autoCheckUpdatesButton);

    m_appearanceTextField = new QLabel(tr("Appearance:"));
    m_appearancePopUpButton = new QComboBox;
    m_appearancePopUpButton->addItem(tr("Default"), 0);
    m_appearancePopUpButton->addItem(tr("Dark"), 1);
    m_appearancePopUpButton->addItem(tr("Light"), 2);
    form->addRow(m_appearanceTextField, m_appearancePopUpButton);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close | QDialogButtonBox::Help);
    // The Close button has the reject role and so arrives as rejected(). Connecting that to
    // close() leads through closeEvent(), which stores a number still being typed.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] { help(); });

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addWidget(buttons);
    setLayout(outer);

    // valueChanged is also emitted when code moves the slider, so this connection depends on the
    // m_updating guard. The clicked and activated signals below are not emitted by setChecked() or
    // setCurrentIndex().
    connect(m_marginSlider, &QSlider::valueChanged, this, [this] { changePref(m_marginSlider); });
    connect(m_marginTextField, &QLineEdit::editingFinished, this, [this] { changePref(m_marginTextField); });
    connect(m_resolutionTextField, &QLineEdit::editingFinished, this, [this] { changePref(m_resolutionTextField); });
    connect(m_formatPBoard, &QComboBox::activated, this, [this] { changePref(m_formatPBoard); });
    connect(m_onlyCPUButton, &QCheckBox::clicked, this, [this] { changePref(m_onlyCPUButton); });
    connect(m_backgroundMatrix, &QButtonGroup::buttonClicked, this, [this] { changePref(m_backgroundMatrix); });
    connect(m_backgroundColorWell, &GXColorWell::action, this, [this] { changePref(m_backgroundColorWell); });
    connect(m_blurGlassOverlayButton, &QCheckBox::clicked, this, [this] { changePref(m_blurGlassOverlayButton); });
    connect(m_autoCheckUpdatesButton, &QCheckBox::clicked, this,
            [this](bool checked) { setAutomaticallyChecksForUpdates(checked); });
    connect(m_appearancePopUpButton, &QComboBox::activated, this, [this] { changePref(m_appearancePopUpButton); });
}

void GXPreferencesWindowController::setUpdateChecks(UpdateChecks checks)
{
    m_updateChecks = std::move(checks);
    // The earlier value of the flag is put back afterwards, not a plain false, so a call made
    // during another update does not lift that update's guard too early. The other methods that
    // set the flag do the same.
    const bool wasUpdating = std::exchange(m_updating, true);
    m_autoCheckUpdatesButton->setChecked(automaticallyChecksForUpdates());
    m_updating = wasUpdating;
}

void GXPreferencesWindowController::showDialog()
{
    updateControls();
    show();
    raise();
    activateWindow();
}

void GXPreferencesWindowController::updateControls()
{
    const bool wasUpdating = std::exchange(m_updating, true);
    const qint64 margin = GXPreferencesController::marginForSavingFrame();
    // Clamped before the cast, so a very large stored number cannot wrap around in int. Only the
    // slider is limited: for a margin of 250 it stands at 100 while the text field shows 250, and
    // nothing is written back.
    m_marginSlider->setValue(int(std::clamp<qint64>(margin, 0, kMaxMargin)));
    m_marginTextField->setText(QString::number(margin));
    m_resolutionTextField->setText(QString::number(GXPreferencesController::pasteboardResolution()));
    const int format = m_formatPBoard->findData(int(GXPreferencesController::pasteboardFormat()));
    // findData() gives -1 for a tag that has no entry; the combo box then keeps the entry it had.
    if (format >= 0)
        m_formatPBoard->setCurrentIndex(format);
    m_onlyCPUButton->setChecked(GXPreferencesController::onlyCPU());
    selectBackground(GXPreferencesController::background());
    m_backgroundColorWell->setColor(GXPreferencesController::backgroundColor());
    UserDefaults& store = GXWorkspace::userDefaults();
    m_blurGlassOverlayButton->setChecked(store.boolForKey(glassOverlayKey));
    m_autoCheckUpdatesButton->setChecked(automaticallyChecksForUpdates());
    const int appearance = m_appearancePopUpButton->findData(int(store.integerForKey(appearanceKey)));
    // Unlike the format, an unknown appearance falls back to the first entry: a stored 7 shows
    // "Default". The stored number itself is left as it is.
    m_appearancePopUpButton->setCurrentIndex(appearance >= 0 ? appearance : 0);
    m_updating = wasUpdating;
}

// A text that neither button carries leaves the present choice alone. The button group is
// exclusive, so checking one button unchecks the other.
void GXPreferencesWindowController::selectBackground(const QString& background)
{
    for (QAbstractButton* cell : m_backgroundMatrix->buttons()) {
        if (cell->property("representedObject").toString() == background) {
            cell->setChecked(true);
            return;
        }
    }
}

// Neither button is checked when the controls are built, so the result is empty until one has been
// chosen.
QString GXPreferencesWindowController::selectedBackground() const
{
    QAbstractButton* cell = m_backgroundMatrix->checkedButton();
    return cell ? cell->property("representedObject").toString() : QString();
}

// Compares the sender with the known controls; a null or unknown sender changes nothing. The guard
// stays set for the whole body because several branches write to a second control, whose signal
// would otherwise come back in here.
void GXPreferencesWindowController::changePref(QObject* sender)
{
    if (m_updating || !sender)
        return;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    UserDefaults& store = GXWorkspace::userDefaults();
    const bool wasUpdating = std::exchange(m_updating, true);
    if (sender == m_marginSlider) {
        m_marginTextField->setText(QString::number(m_marginSlider->value()));
        GXPreferencesController::setMarginForSavingFrame(m_marginSlider->value());
    } else if (sender == m_marginTextField) {
        // Text that is no number reads as 0, so an empty field becomes margin 0, and 150 becomes
        // 100. Field, slider and setting then all get the same limited value.
        const int margin = std::clamp(m_marginTextField->text().toInt(), 0, kMaxMargin);
        m_marginTextField->setText(QString::number(margin));
        m_marginSlider->setValue(margin);
        GXPreferencesController::setMarginForSavingFrame(margin);
    } else if (sender == m_resolutionTextField) {
        const qint64 resolution = m_resolutionTextField->text().toLongLong();
        // Empty or unreadable text reads as 0 and is not stored. Reading the setting back
        // afterwards replaces it in the field with the value in force.
        if (resolution > 0)
            GXPreferencesController::setPasteboardResolution(resolution);
        m_resolutionTextField->setText(QString::number(GXPreferencesController::pasteboardResolution()));
    } else if (sender == m_formatPBoard) {
        GXPreferencesController::setPasteboardFormat(m_formatPBoard->currentData().toLongLong());
    } else if (sender == m_onlyCPUButton) {
        GXPreferencesController::setOnlyCPU(m_onlyCPUButton->isChecked());
        center.post(validateViewNotification);
    } else if (sender == m_backgroundMatrix || sender == m_backgroundColorWell) {
        if (sender == m_backgroundColorWell) {
            // A colour chosen in the well makes the page that colour.
            store.setObject(SequentialArchive::archivedDataWithColor(m_backgroundColorWell->color()),
                            backgroundColorKey);
            // setChecked() emits no buttonClicked, so this does not store the background; the
            // shared lines below do that for the well and the buttons alike.
            m_backgroundMatrix->button(kPrefsPlainColorCellTag)->setChecked(true);
        }
        GXPreferencesController::setBackground(selectedBackground());
        // Posted last, when the colour and the background are both stored, so whoever reads the
        // settings on this notification finds the new pair.
        center.post(validateViewNotification);
    } else if (sender == m_blurGlassOverlayButton) {
        store.setBool(m_blurGlassOverlayButton->isChecked(), glassOverlayKey);
        center.post(validateViewNotification);
    } else if (sender == m_appearancePopUpButton) {
        store.setInteger(appearanceTag(), appearanceKey);
        center.post(changeAppearanceNotification, this);
    }
    m_updating = wasUpdating;
}

int GXPreferencesWindowController::appearanceTag() const
{
    return m_appearancePopUpButton->currentData().toInt();
}

bool GXPreferencesWindowController::automaticallyChecksForUpdates() const
{
    return m_updateChecks.automaticallyChecks ? m_updateChecks.automaticallyChecks() : true;
}

void GXPreferencesWindowController::setAutomaticallyChecksForUpdates(bool checks)
{
    if (m_updating)
        return;
    if (m_updateChecks.setAutomaticallyChecks)
        m_updateChecks.setAutomaticallyChecks(checks);
    // The box is set from a fresh answer and not from the argument, so it shows what is really in
    // force. With no callbacks, for example, unticking it brings the tick back, as the answer is
    // then true.
    const bool wasUpdating = std::exchange(m_updating, true);
    m_autoCheckUpdatesButton->setChecked(automaticallyChecksForUpdates());
    m_updating = wasUpdating;
}

QUrl GXPreferencesWindowController::helpPageUrl()
{
    const QString path = ApplicationFolders::resourcePath(helpPage);
    // An empty address tells help() that the page was not found among the resources.
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

// The two failures are treated differently: a missing page is only logged, while a page that could
// not be opened is also reported to the user.
bool GXPreferencesWindowController::help()
{
    const QUrl url = helpPageUrl();
    if (url.isEmpty()) {
        qCWarning(lcPreferencesWindow) << "The help page is missing from the resources:" << helpPage;
        return false;
    }
    // m_urlOpener has to hold a function, since calling an empty std::function throws. The
    // constructor sets one and setURLOpener() must not replace it with an empty one.
    if (!m_urlOpener(url)) {
        qCWarning(lcPreferencesWindow) << "Could not open the help page" << url.toString();
        WindowAdditions::tellHelpPageNotShown(this, url);
        return false;
    }
    return true;
}

void GXPreferencesWindowController::closeEvent(QCloseEvent* event)
{
    // A number still being typed is kept.
    if (QWidget* focus = focusWidget()) {
        // The window can close without editingFinished having been emitted, so the number field
        // that has the focus is passed to changePref() directly. If its edit was already finished,
        // the same value is simply stored again.
        if (focus == m_marginTextField)
            changePref(m_marginTextField);
        else if (focus == m_resolutionTextField)
            changePref(m_resolutionTextField);
    }
    QDialog::closeEvent(event);
}
