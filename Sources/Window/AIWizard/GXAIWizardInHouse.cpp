// The in-house ("master") AI wizard window's own parts: the previous, next
// and set-preview buttons floating over the picture, the spinning indicator
// of its progress display, the log view under the content, the test aid
// that fills the history with local pictures, the user's own depth picture
// (the custom mask) and the design snapshot that brings the document window
// forward. The normal window has none of them.
#include "Sources/Window/AIWizard/GXAIWizardWindow.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/FlippedCoordinates.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Controls/GXAIProgressView.h"
#include "Sources/Controls/GXWizardImageView.h"
#include "Sources/Core3/AI/GXAIPropertyStorage.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/AIWizard/GXAIWizardLayout.h"
#include "Sources/Window/AIWizard/GXAIWizardPictures.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QColorSpace>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

// The log category for this window's warnings; below it reports an empty test picture folder and
// an unreadable mask file.
Q_DECLARE_LOGGING_CATEGORY(lcAIWizard)

namespace {

// The folder of the content library's textures that holds the test pictures.
const QString kInHouseTestPicturesFolder = QStringLiteral("TestOpacity");
// The floating buttons' backing: a dark, translucent plate readable over
// any picture.
// A spinning indicator on a dark appearance: twelve light spokes, the
// leading one brightest, turning one spoke every 80 ms.
class GXAIWizardInHouseSpinner : public QWidget
{
public:
    // The timer is only set up here and runs from startAnimation on. At 80 ms a step, the twelve
    // steps make one turn in 960 ms.
    explicit GXAIWizardInHouseSpinner(QWidget* parent) : QWidget(parent)
    {
        // Clicks pass through to the progress view underneath instead of ending at the indicator.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_timer.setInterval(80);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_step = (m_step + 1) % kSpokes;
            update();
        });
    }
    void startAnimation() { m_timer.start(); }
    void stopAnimation() { m_timer.stop(); }
    bool isAnimating() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double side = std::min(width(), height());
        painter.translate(width() / 2.0, height() / 2.0);
        QPen pen(Qt::white, side / 11.0, Qt::SolidLine, Qt::RoundCap);
        for (int i = 0; i < kSpokes; ++i) {
            // How many steps ago spoke i was the leading one. Adding kSpokes keeps the left side
            // of % from going negative: at step 2, spoke 2 has age 0, spoke 1 has age 1, and spoke
            // 3 has (2 - 3 + 12) % 12 = 11.
            const int age = (m_step - i + kSpokes) % kSpokes;
            QColor colour(235, 235, 235);
            // Fades evenly from alpha 1.0 at age 0 to 0.2 at age 11, so the oldest spoke stays
            // faintly visible.
            colour.setAlphaF(float(1.0 - 0.8 * age / (kSpokes - 1)));
            pen.setColor(colour);
            painter.setPen(pen);
            painter.save();
            // The centre is already the origin, so each spoke is the same upright line turned by i
            // times 30 degrees; save and restore keep the turns from adding up.
            painter.rotate(360.0 * i / kSpokes);
            // At the indicator's side of 32 the spoke runs from about 7 to 13.4 off the centre.
            // The round cap adds about 1.5, which still fits inside the half side of 16.
            painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.42));
            painter.restore();
        }
    }

private:
    static constexpr int kSpokes = 12;
    QTimer m_timer;
    int m_step = 0;
};

// The custom mask's picture with rounded corners; a click asks for a file.
class GXAIWizardCustomMaskView : public QWidget
{
public:
    explicit GXAIWizardCustomMaskView(QWidget* parent) : QWidget(parent) { setCursor(Qt::PointingHandCursor); }
    // Called on a left click inside the view. It may stay empty, in which case a click does
    // nothing.
    std::function<void()> clicked;
    // The picture as last set, null when there is none; customMaskImage hands it out.
    QImage picture;

    void setPicture(const QImage& image)
    {
        picture = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath rounded;
        // Half a pixel of inset puts the outline on pixel centres, and the clip set from it rounds
        // the plate and the picture alike.
        rounded.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.setClipPath(rounded);
        painter.fillRect(rect(), QColor(84, 84, 84));
        if (!picture.isNull()) {
            // The largest size of the picture's own proportions that fits the view. In a 240 x 90
            // view, a 400 x 300 picture is scaled by 0.3 to 120 x 90 and starts at x = 60, with
            // the grey plate showing on both sides.
            const QSizeF fitted = QSizeF(picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
            const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
            painter.drawImage(target, picture);
        } else {
            // Without a picture the view shows a prompt, dimmed while customMaskCheckChanged has
            // it disabled.
            painter.setPen(QColor(200, 200, 200, isEnabled() ? 255 : 110));
            painter.drawText(rect(), Qt::AlignCenter, GXAIWizardWindow::tr("Choose a Depth Picture…"));
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts on the release, so moving the pointer off the view before letting go cancels the
        // click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && clicked)
            clicked();
    }
};

// The window's size and showing, the progress view's size and a click on
// the design snapshot, as the in-house parts need to hear of them.
class GXAIWizardInHouseEvents : public QObject
{
public:
    // The wizard becomes the parent and so owns the filter. The callback receives each event of
    // each object the filter is installed on and has to tell them apart itself.
    GXAIWizardInHouseEvents(GXAIWizardWindow* wizard, std::function<void(QObject*, QEvent*)> heard)
        : QObject(wizard), m_heard(std::move(heard))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The callback runs before the watched object handles the event. On a resize the widget's
        // geometry already holds the new size, so the callback may read it.
        m_heard(watched, event);
        // The base class answers false, so the event still reaches the watched object; this filter
        // listens and swallows nothing.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QObject*, QEvent*)> m_heard;
};

// The quick-look eye, drawn in the colour it is tinted with.
QIcon inHouseEyeIcon(const QColor& tint)
{
    QPixmap pixmap(QSize(36, 36));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tint, 2.2));
    QPainterPath eye;
    // Two mirrored curves between the corners (5, 18) and (31, 18). A quadratic curve reaches half
    // way to its control point, so the lids lie at y = 11.5 and 24.5 and leave room for the pupil
    // of radius 4.5.
    eye.moveTo(5, 18);
    eye.quadTo(18, 5, 31, 18);
    eye.quadTo(18, 31, 5, 18);
    painter.drawPath(eye);
    painter.setBrush(tint);
    painter.drawEllipse(QPointF(18, 18), 4.5, 4.5);
    // Painting is finished before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}

// A path's last extension removed ("sub/red.png" -> "sub/red").
QString inHouseWithoutExtension(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The dot must lie beyond the first character of the file name. So "a.b/red" keeps its
    // folder's dot, ".hidden" is left whole, and "a.tar.gz" loses only ".gz".
    return dot > slash + 1 ? path.left(dot) : path;
}

// A picture read from a file, or a null one; the reader's size limits apply.
QImage inHouseReadPicture(const QString& path)
{
    const Result<Image> read = Image::imageWithContentsOfFile(path);
    // A failed read, a null picture and one without area all end as a null QImage, the one sign of
    // failure the callers have to deal with.
    if (!read || read->isNull() || read->size().isEmpty())
        return {};
    return read->toQImage();
}

} // namespace

// ---- Set-up -----------------------------------------------------------------------------

void GXAIWizardWindow::buildInHouseParts(QBoxLayout* navigation, QBoxLayout* side)
{
    // Read ahead of the test for the window kind, so the flag is set in both kinds. The rest needs
    // the shared buttons, the preview container, the progress view and the document preview to
    // exist already, because it uses them at once.
    m_isLogViewVisible = GXWorkspace::userDefaults().boolForKey(kAILogViewVisibleKey);
    if (!isMasterWizardWindow())
        return;

    // Previous and next float over the picture; the layout places them.
    navigation->removeWidget(m_previousButton);
    // Both buttons leave the row's layout first; otherwise it would go on managing them beside the
    // floating placement.
    navigation->removeWidget(m_nextButton);
    // Previous and next take the info button's size, in line with masterWindowFrames, which gives
    // previous the info button's size as well.
    const QSize floatingSize = m_infoButton->size();
    for (QPushButton* button : {m_previousButton, m_nextButton}) {
        button->setParent(m_previewContainer);
        button->setFixedSize(floatingSize);
        button->setStyleSheet(floatingControlStyle());
        // An explicit hide keeps the button hidden when its new parent is shown; controlStates
        // makes previous and next visible only once the history has an entry.
        button->hide();
    }
    m_previousButton->setText(QStringLiteral("\u2039"));
    m_nextButton->setText(QStringLiteral("\u203a"));
    // The set-preview button floats too, in place of the row's button.
    delete findChild<QPushButton*>(QStringLiteral("setPreviewButton"));
    m_inHouseSetPreviewButton = new QToolButton(m_previewContainer);
    // The name is free again because the row's button was deleted just before, so a search by this
    // name finds the floating one.
    m_inHouseSetPreviewButton->setObjectName(QStringLiteral("setPreviewButton"));
    m_inHouseSetPreviewButton->setToolTip(tr("Use as Document Preview"));
    m_inHouseSetPreviewButton->setIcon(inHouseEyeIcon(Qt::white));
    m_inHouseSetPreviewButton->setIconSize(QSize(20, 20));
    // At least 30 each way, or larger where the info button is: 24 x 24 becomes 30 x 30, and 36 x
    // 28 becomes 36 x 30.
    m_inHouseSetPreviewButton->setFixedSize(floatingSize.expandedTo(QSize(30, 30)));
    m_inHouseSetPreviewButton->setStyleSheet(floatingControlStyle());
    m_inHouseSetPreviewButton->hide();
    connect(m_inHouseSetPreviewButton, &QToolButton::clicked, this, [this] { setPreviewButton(); });
    // The export button's text is white over the dark plate, and so is the
    // status line, which counts the seconds over the dark silhouette.
    m_saveButton->setStyleSheet(floatingControlStyle());
    m_docSizeTextField->setStyleSheet(QStringLiteral(
        "QLabel { color: white; background-color: rgba(46, 46, 46, 140); border-radius: 4px; padding: 1px 6px; }"));

    // The log view under the content, and the button that shows it.
    m_inHouseLogView = new QPlainTextEdit(this);
    m_inHouseLogView->setObjectName(QStringLiteral("logView"));
    m_inHouseLogView->setReadOnly(true);
    m_inHouseLogView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The log view belongs to no layout. layoutContentView gives it its place and shows or hides
    // it.
    m_inHouseLogView->hide();
    m_inHouseLogButton = new QPushButton(tr("Log"), this);
    m_inHouseLogButton->setObjectName(QStringLiteral("toggleLogButton"));
    m_inHouseLogButton->setToolTip(tr("Show or hide the service's log"));
    navigation->insertWidget(0, m_inHouseLogButton);
    connect(m_inHouseLogButton, &QPushButton::clicked, this, [this] { toggleLogButton(); });
    // Taken once, before layoutContentView has changed the margins. It adds to these values on
    // every pass, so reading them again later would count the log's height twice.
    if (layout())
        m_inHouseBaseMargins = layout()->contentsMargins();

    // The custom mask: the check box and the picture that a click chooses.
    m_useCustomMaskCheckBox = new QCheckBox(tr("Custom Mask"), this);
    m_useCustomMaskCheckBox->setObjectName(QStringLiteral("useCustomMaskCheckBox"));
    auto* maskView = new GXAIWizardCustomMaskView(this);
    maskView->setObjectName(QStringLiteral("customMaskImageView"));
    maskView->setFixedSize(240, 90);
    maskView->clicked = [this] { chooseCustomMask(); };
    // Later methods cast this field back to GXAIWizardCustomMaskView with static_cast, so nothing
    // of another type may be stored in it.
    m_customMaskImageView = maskView;
    side->addWidget(m_useCustomMaskCheckBox);
    side->addWidget(maskView);
    // The new value is written to the parameter set before changeParameter runs, so whatever that
    // reads from the set is current.
    connect(m_useCustomMaskCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        if (GXAIPropertyStorage* set = parameterSet())
            set->setValueForKeyPath(QStringLiteral("aiGenerateCustomMaskCheck"), on);
        changeParameter(m_useCustomMaskCheckBox);
    });

    // The design snapshot gets rounded corners and brings the document window forward.
    {
        // The mask is cut from the size the preview has at this moment, so that size must be
        // settled before this method runs. Clicks on the cut corners do not reach the preview.
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(m_documentPreview->size())), 8, 8);
        m_documentPreview->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
        m_documentPreview->setCursor(Qt::PointingHandCursor);
    }

    // The test pictures: Shift and Ctrl held.
    auto* randomPictures = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), this);
    // The keys are queried when the shortcut fires, because generateRandomImages checks Shift and
    // Ctrl for itself.
    connect(randomPictures, &QShortcut::activated, this,
            [this] { generateRandomImages(QGuiApplication::queryKeyboardModifiers()); });

    // One filter serves four widgets, so each branch tests both the watched object and the event
    // type. The filter is installed only here, past the test for the in-house window, so the
    // normal window does not react to these events.
    auto* events = new GXAIWizardInHouseEvents(this, [this](QObject* watched, QEvent* event) {
        if (watched == this && event->type() == QEvent::Resize) {
            layoutContentView();
        } else if (watched == this && event->type() == QEvent::Show) {
            // The custom mask's controls are filled from the parameter set each time the window is
            // shown, not only when they are built.
            syncCustomMaskControls();
            layoutContentView();
        } else if (watched == m_progressView && event->type() == QEvent::Resize && m_inHouseProgressIndicator) {
            // The indicator stays centred, its size fixed.
            m_inHouseProgressIndicator->move((m_progressView->width() - 32) / 2, (m_progressView->height() - 32) / 2);
        } else if (watched == m_previewContainer && event->type() == QEvent::LayoutRequest) {
            // The status line's new text (the counter) asks for room: the
            // controls are placed again around its new width.
            layoutControlButtons();
        } else if (watched == m_documentPreview && event->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            documentPreviewImageView();
        }
    });
    installEventFilter(events);
    m_progressView->installEventFilter(events);
    m_documentPreview->installEventFilter(events);
    m_previewContainer->installEventFilter(events);
    // Applies the stored log setting at once instead of waiting for the first show or resize.
    layoutContentView();
}

// ---- Progress indicator -------------------------------------------------------------------

QWidget* GXAIWizardWindow::progressIndicator() const
{
    return m_inHouseProgressIndicator;
}

bool GXAIWizardWindow::isProgressIndicatorAnimating() const
{
    // The field is null until startProgressIndicator first creates the spinner, and a missing
    // spinner counts as not animating.
    const auto* spinner = static_cast<const GXAIWizardInHouseSpinner*>(m_inHouseProgressIndicator);
    return spinner && spinner->isAnimating();
}

void GXAIWizardWindow::startProgressIndicator(bool on)
{
    auto* spinner = static_cast<GXAIWizardInHouseSpinner*>(m_inHouseProgressIndicator);
    if (on) {
        // Made on the first start and reused afterwards, so repeated starts do not pile up
        // indicators.
        if (!spinner) {
            spinner = new GXAIWizardInHouseSpinner(m_progressView);
            spinner->setObjectName(QStringLiteral("progressIndicator"));
            spinner->setFixedSize(32, 32);
            m_inHouseProgressIndicator = spinner;
        }
        // Centred here for the size the progress view has now; the event filter does the same on
        // later resizes. A side of 325 puts it at 146, as the integer division drops the half.
        spinner->move((m_progressView->width() - 32) / 2, (m_progressView->height() - 32) / 2);
        spinner->show();
        spinner->startAnimation();
        m_progressView->show();
        m_progressView->raise();
    } else {
        // Stopping before any start is allowed and just hides the progress view.
        if (spinner) {
            spinner->hide();
            // Hiding alone would leave the timer running, and isProgressIndicatorAnimating would
            // go on answering true.
            spinner->stopAnimation();
        }
        m_progressView->hide();
    }
}

// ---- Log view -----------------------------------------------------------------------------

void GXAIWizardWindow::toggleLogButton()
{
    // The flag changes first, since both the stored setting and the new layout are taken from it.
    m_isLogViewVisible = !m_isLogViewVisible;
    GXWorkspace::userDefaults().setBool(m_isLogViewVisible, kAILogViewVisibleKey);
    layoutContentView();
}

void GXAIWizardWindow::layoutContentView()
{
    // Does nothing in the normal window, or before buildInHouseParts has made the log view.
    if (!isMasterWizardWindow() || !m_inHouseLogView || !layout())
        return;
    // contentViewFrame counts y from the bottom and the widgets from the top, so the frame is
    // flipped with the window's height. In a window 700 high with the log shown, the content spans
    // 0 to 573 and leaves 127 below it.
    const double windowHeight = height();
    const QRectF content = FlippedCoordinates::toPainter(
        GXAIWizardLayout::contentViewFrame(m_isLogViewVisible, width(), windowHeight), windowHeight);
    // The content keeps its own margins inside the area left to it.
    const int below = int(std::lround(windowHeight - content.bottom()));
    // The log's space is made by widening the layout's bottom margin. It always starts from the
    // base margins, so repeated calls do not add up: a base of 12 gives 139 with the log shown and
    // 12 again without it.
    layout()->setContentsMargins(m_inHouseBaseMargins.left(), m_inHouseBaseMargins.top() + int(content.top()),
                                 m_inHouseBaseMargins.right(), m_inHouseBaseMargins.bottom() + below);
    // Starts at the content's lower edge and fills the rest of the window; with the log hidden the
    // height is 0.
    m_inHouseLogView->setGeometry(0, int(std::lround(content.bottom())), width(), below);
    m_inHouseLogView->setVisible(m_isLogViewVisible);
    if (m_isLogViewVisible)
        m_inHouseLogView->raise();
}

QRect GXAIWizardWindow::contentViewFrame() const
{
    // Without a log view the content takes the whole window.
    if (!layout() || !m_inHouseLogView)
        return rect();
    // Undoes the sum in layoutContentView: whatever the margins have beyond their base is space
    // taken from the content. With 127 extra at the bottom, a window 700 high gives a frame 573
    // high.
    const QMargins margins = layout()->contentsMargins();
    return QRect(0, margins.top() - m_inHouseBaseMargins.top(), width(),
                 height() - (margins.top() - m_inHouseBaseMargins.top()) -
                     (margins.bottom() - m_inHouseBaseMargins.bottom()));
}

void GXAIWizardWindow::appendToLogView(const QString& text)
{
    // The normal window has no log view, so the text is dropped there.
    if (!m_inHouseLogView)
        return;
    // insertPlainText writes at the cursor, which a click in the log may have moved, so it goes to
    // the end first. No line break is added; the caller has to supply it.
    m_inHouseLogView->moveCursor(QTextCursor::End);
    m_inHouseLogView->insertPlainText(text);
    m_inHouseLogView->verticalScrollBar()->setValue(m_inHouseLogView->verticalScrollBar()->maximum());
}

QString GXAIWizardWindow::inHouseLoggedRequest(const QVariantMap& request)
{
    // Gives one line per key between braces, in the map's key order. A request with a non-empty
    // "image" text and "steps" of 20 lists "image = YES;" and "steps = 20;". Byte arrays are
    // tested before the conversion to text, because they would convert too and spill their content
    // into the log.
    QStringList lines{QStringLiteral("{")};
    for (auto it = request.cbegin(); it != request.cend(); ++it) {
        QString value;
        // The picture sent is only said to be there.
        if (it.key() == QLatin1String("image") && it.value().typeId() == QMetaType::QString)
            value = it.value().toString().isEmpty() ? QStringLiteral("NO") : QStringLiteral("YES");
        else if (it.value().typeId() == QMetaType::QByteArray)
            value = QStringLiteral("<%1 bytes>").arg(it.value().toByteArray().size());
        else if (it.value().canConvert<QString>())
            value = it.value().toString();
        else
            value = QString::fromLatin1(it.value().typeName());
        // The two-argument form of arg fills both places in one go, so a "%1" or "%2" inside a key
        // or value is left as it is.
        lines << QStringLiteral("    %1 = %2;").arg(it.key(), value);
    }
    lines << QStringLiteral("}");
    return lines.join(QLatin1Char('\n'));
}

// ---- Test pictures ------------------------------------------------------------------------

bool GXAIWizardWindow::generateRandomImages(Qt::KeyboardModifiers modifiers)
{
    // Refuses unless useTrevikEdition() holds and both Shift and Ctrl are down; the result tells
    // whether the history gained an entry.
    if (!GXEnvironment::useTrevikEdition())
        return false;
    if (!(modifiers & Qt::ShiftModifier) || !(modifiers & Qt::ControlModifier))
        return false;
    return addNumberOfRandomGeneratedImages(3);
}

bool GXAIWizardWindow::addNumberOfRandomGeneratedImages(unsigned count)
{
    // Picks random files from the test folder and files them in the history as if they had been
    // generated. The in-house window gets one entry per picture read, the normal window a single
    // entry holding them all.
    GXAIPropertyStorage* set = parameterSet();
    if (!set)
        return false;
    const QString folder = QDir(GXWorkspace::texturesFolder()).filePath(kInHouseTestPicturesFolder);
    QStringList entries;
    // With no textures folder the joined path would be relative and lead into the working
    // directory, so the search is skipped and the list stays empty.
    if (!GXWorkspace::texturesFolder().isEmpty()) {
        // Subfolders are searched and also listed themselves; a pick that cannot be read as a
        // picture is passed over in the loop.
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << QDir(folder).relativeFilePath(it.next());
    }
    // Nothing to pick from: no entries rather than a pick modulo zero.
    if (entries.isEmpty()) {
        qCWarning(lcAIWizard).noquote() << "No test pictures in" << folder;
        return false;
    }
    // The count applies only with upscaling on: a request for 3 makes three passes then, and one
    // otherwise.
    const unsigned passes = set->aiUseUpscale() ? count : 1;
    const QImage source = m_previewImage;
    const bool master = isMasterWizardWindow();
    QList<QVariantMap>& history = generateHistoryArray();
    QVariantList pictures;
    QVariantList pictureData;
    QVariantList thumbnails;
    QString firstPick;
    // The file's bare name is passed as the seed, and its path stands in for an empty prompt:
    // "sub/red.png" gives the seed "red" and the prompt "sub/red". A prompt already in the
    // parameters is kept.
    const auto parametersFor = [set](const QString& pick) {
        QVariantMap parameters = set->serializeUsingSeed(inHouseWithoutExtension(QFileInfo(pick).fileName()));
        if (parameters.value(QStringLiteral("prompt")).toString().isEmpty())
            parameters.insert(QStringLiteral("prompt"), inHouseWithoutExtension(pick));
        return parameters;
    };
    bool added = false;
    for (unsigned pass = 0; pass < passes; ++pass) {
        // bounded(n) gives 0 to n - 1, so the index is within the list. The same file may come up
        // in more than one pass.
        const QString pick = entries.at(qsizetype(QRandomGenerator::global()->bounded(quint32(entries.size()))));
        if (firstPick.isEmpty())
            firstPick = pick;
        const QImage read = inHouseReadPicture(QDir(folder).filePath(pick));
        if (read.isNull())
            continue;
        // Drawn into 8-bit RGBA pixels of its own size, tagged sRGB.
        QImage copy(read.size(), QImage::Format_ARGB32);
        // A new QImage starts with undefined pixels, and transparent parts of the source would let
        // them show through.
        copy.fill(Qt::transparent);
        copy.setColorSpace(QColorSpace::SRgb);
        {
            QPainter painter(&copy);
            painter.drawImage(QPoint(0, 0), read);
        }
        // The unmasked picture comes first and the copy as read second, so the image index 0
        // stored below refers to the unmasked one.
        const QVariantList pair{GXAIWizardPictures::unmasked(copy), copy};
        QVariantList pairData;
        QVariantList pairThumbnails;
        for (const QVariant& value : pair) {
            const QImage picture = value.value<QImage>();
            const QByteArray png = GXAIWizardPictures::encoded(picture, "PNG");
            if (!png.isEmpty())
                pairData << png;
            pairThumbnails << GXAIWizardPictures::thumbnail(picture);
        }
        // Streaming one list into another appends its elements, so two passes give four pictures
        // in a row and not two nested pairs.
        pictures << pair;
        pictureData << pairData;
        thumbnails << pairThumbnails;
        if (master) {
            QVariantMap entry{{GX3Document::key_params, parametersFor(firstPick)},
                              {GX3Document::key_images, pair},
                              {GX3Document::key_imagesData, pairData},
                              {GX3Document::key_imageIndex, quint64(0)},
                              {kThumbnails, pairThumbnails}};
            if (!source.isNull())
                entry.insert(GX3Document::key_srcImage, source);
            history.append(entry);
            added = true;
        }
    }
    if (!master && !pictures.isEmpty()) {
        // Takes the focus from a field of this window, so that whatever the field does on losing
        // it happens before the parameters are read for the entry.
        if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
            focus->clearFocus();
        QVariantMap entry{{GX3Document::key_params, parametersFor(firstPick)},
                          {GX3Document::key_images, pictures},
                          {GX3Document::key_imagesData, pictureData},
                          {kThumbnails, thumbnails}};
        if (!source.isNull())
            entry.insert(GX3Document::key_srcImage, source);
        history.append(entry);
        added = true;
    }
    // When no pick could be read, the history, its index and the document's edited state stay
    // untouched.
    if (!added)
        return false;
    // The new last entry is selected first, because the scroll target is copied from
    // m_historyIndex, and both are set by the time the list is reloaded.
    setHistoryIndex(history.size() - 1);
    m_reqHistoryScrollIndex = m_historyIndex;
    reloadHistoryList();
    // The AI data is saved with the document.
    markOwnerEdited();
    markParametersChanged();
    return true;
}

// ---- Custom mask --------------------------------------------------------------------------

void GXAIWizardWindow::chooseCustomMask()
{
    if (!isMasterWizardWindow())
        return;
    auto* panel = new QFileDialog(this, tr("Choose Custom Mask"));
    panel->setObjectName(QStringLiteral("customMaskOpenPanel"));
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    // The panel is opened without waiting, so it outlives this method and deletes itself once
    // closed.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString& path) { customMaskFileChosen(path); });
    // Cancelling is passed on as an empty path, which clears the mask chosen before.
    connect(panel, &QFileDialog::rejected, this, [this] { customMaskFileChosen(QString()); });
    panel->open();
}

void GXAIWizardWindow::customMaskFileChosen(const QString& path)
{
    QImage picture;
    QByteArray data;
    if (!path.isEmpty()) {
        picture = inHouseReadPicture(path);
        // JPEG has no transparency, so the picture is converted to plain RGB first. Empty data is
        // the sign of failure for both reading and encoding.
        data = GXAIWizardPictures::encoded(picture.convertToFormat(QImage::Format_RGB32), "JPEG", 95);
        if (data.isEmpty()) {
            // An unreadable file leaves the view and the depth data empty.
            qCWarning(lcAIWizard).noquote() << "The custom mask could not be read:" << QFileInfo(path).fileName();
            picture = QImage();
        }
    }
    // An empty path or a failed read arrives here with empty data and a null picture, so the
    // stored mask and the view are cleared together. Without a parameter set only the view
    // changes.
    if (GXAIPropertyStorage* set = parameterSet())
        set->setAiCustomDepthImageData(data);
    if (auto* view = static_cast<GXAIWizardCustomMaskView*>(m_customMaskImageView))
        view->setPicture(picture);
}

QImage GXAIWizardWindow::customMaskImage() const
{
    const auto* view = static_cast<const GXAIWizardCustomMaskView*>(m_customMaskImageView);
    // A null image means that no mask is set or, as in the normal window, that there is no mask
    // view.
    return view ? view->picture : QImage();
}

void GXAIWizardWindow::customMaskCheckChanged()
{
    if (!m_customMaskImageView)
        return;
    const GXAIPropertyStorage* set = parameterSet();
    // Without a parameter set the view is disabled as well. A disabled view gets no clicks, so no
    // file can be chosen until the box is checked.
    m_customMaskImageView->setEnabled(set && set->aiGenerateCustomMaskCheck());
}

void GXAIWizardWindow::syncCustomMaskControls()
{
    if (!m_useCustomMaskCheckBox)
        return;
    const GXAIPropertyStorage* set = parameterSet();
    {
        // setChecked would otherwise emit toggled, whose handler writes the value back and reports
        // a changed parameter, though the user changed nothing. The block ends with the braces.
        const QSignalBlocker blocker(m_useCustomMaskCheckBox);
        m_useCustomMaskCheckBox->setChecked(set && set->aiGenerateCustomMaskCheck());
    }
    // Stays null, and so shows the prompt, when there is no parameter set, no stored data, or data
    // that does not decode as JPEG.
    QImage picture;
    if (set && !set->aiCustomDepthImageData().isEmpty())
        picture.loadFromData(set->aiCustomDepthImageData(), "JPEG");
    // Needs no null test: the view is made together with the check box, which was tested above.
    static_cast<GXAIWizardCustomMaskView*>(m_customMaskImageView)->setPicture(picture);
    // Called directly because the blocked signal could not lead to it.
    customMaskCheckChanged();
}

// ---- Document preview ---------------------------------------------------------------------

void GXAIWizardWindow::documentPreviewImageView()
{
    if (!isMasterWizardWindow() || !m_origDoc)
        return;
    // The window controller need not be a widget; if it is missing or not one, the stored document
    // window is used.
    QWidget* window = dynamic_cast<QWidget*>(m_origDoc->windowController());
    if (!window)
        window = m_documentWindow;
    if (!window)
        return;
    // A hidden window must be shown before it can come to the front; raise then puts it on top and
    // activateWindow asks for the keyboard focus.
    window->show();
    window->raise();
    window->activateWindow();
}
