#include "Sources/Window/Animation/GXExportProgress.h"

#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

GXExportProgress::GXExportProgress(QWidget* documentWindow, QObject* parent)
    : QObject(parent)
    , m_documentWindow(documentWindow)
{
    // A functor with this object as context runs on its (the main) thread
    // and is dropped when the object has gone.
    m_mainQueue = [this](std::function<void()> work) {
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    };
}

GXExportProgress::~GXExportProgress()
{
    delete m_exportVideoWindow.data();
}

int GXExportProgress::percentForProgress(double progress)
{
    if (!(progress > 0))
        return 0;
    if (progress >= 1)
        return 100;
    // Rounded up, but not by the last bit of a product such as
    // 0.07 × 100 = 7.000000000000001, which would show 8.
    const double percent = std::ceil(progress * 100 - 1e-9);
    return int(std::clamp(percent, 0.0, 100.0));
}

int GXExportProgress::minimumSheetWidth(const QString& title, const QFont& font)
{
    // The window manager shows the title with the application's name after
    // it, beside the window's icon and buttons; a window narrower than that
    // gets its title cut in the middle.
    const QString shown =
        QStringLiteral("%1 \u2014 %2").arg(title, QGuiApplication::applicationDisplayName());
    QFont bold = font;
    bold.setBold(true);
    const int text = QFontMetrics(bold).horizontalAdvance(shown);
    return std::max(kSheetMinimumWidth, text + kTitleBarControlsRoom);
}

bool GXExportProgress::shouldCancelForProgressIndication(double progress)
{
    m_mainQueue([this, progress] { updateSheet(progress); });
    return m_abortingExportVideo.exchange(false);
}

void GXExportProgress::progressCompleted()
{
    m_completed = true;
}

void GXExportProgress::exportFailed(const QString& why)
{
    // Whatever the last progress call asked for, the sheet closes now.
    endSheet(stopResponse);
    m_lastFailure = why;
    auto* alert = new QMessageBox(QMessageBox::Warning, QObject::tr("Export Animation"),
                                  QObject::tr("The animation could not be exported."), QMessageBox::Ok,
                                  m_documentWindow);
    alert->setObjectName(QStringLiteral("GXExportFailureAlert"));
    alert->setInformativeText(why);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(m_documentWindow ? Qt::WindowModal : Qt::ApplicationModal);
    m_failureAlert = alert;
    alert->open();
}

void GXExportProgress::previewAnimationDataUpdated(const QByteArray& data)
{
    if (m_previewHandler)
        m_previewHandler(data);
}

void GXExportProgress::cancel()
{
    m_abortingExportVideo.store(true);
    endSheet(abortResponse);
}

bool GXExportProgress::isSheetVisible() const
{
    return m_exportVideoWindow && m_exportVideoWindow->isVisible();
}

void GXExportProgress::updateSheet(double progress)
{
    if (progress == 0 && !isSheetVisible()) {
        buildSheet();
        m_sheetReturnCode = 0;
        m_exportVideoProgressIndicator->setValue(0);
        m_exportVideoProgressTextField->clear();
        m_exportVideoWindow->open();
        return;
    }
    if (progress >= 1.0) {
        // The export calls with 1.0 again while it finishes the file: the
        // sheet is closed by then and stays so.
        endSheet(stopResponse);
        return;
    }
    if (!m_exportVideoWindow)
        return;
    const int percent = percentForProgress(progress);
    m_exportVideoProgressIndicator->setValue(percent);
    m_exportVideoProgressTextField->setText(QStringLiteral("%1%").arg(percent));
}

void GXExportProgress::buildSheet()
{
    if (m_exportVideoWindow)
        return;
    auto* sheet = new QDialog(m_documentWindow, Qt::Sheet);
    sheet->setWindowModality(m_documentWindow ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->setWindowTitle(QObject::tr("Exporting"));
    auto* layout = new QVBoxLayout(sheet);
    m_exportVideoProgressIndicator = new QProgressBar(sheet);
    m_exportVideoProgressIndicator->setRange(0, 100);
    m_exportVideoProgressIndicator->setTextVisible(false);
    m_exportVideoProgressTextField = new QLabel(sheet);
    m_exportVideoProgressTextField->setAlignment(Qt::AlignCenter);
    m_exportVideoCancelButton = new QPushButton(QObject::tr("Cancel"), sheet);
    sheet->setMinimumWidth(minimumSheetWidth(sheet->windowTitle(), sheet->font()));
    auto* row = new QHBoxLayout;
    row->addWidget(m_exportVideoProgressIndicator, 1);
    row->addWidget(m_exportVideoProgressTextField);
    layout->addLayout(row);
    layout->addWidget(m_exportVideoCancelButton, 0, Qt::AlignRight);
    // Escape and closing the sheet cancel as the button does.
    QObject::connect(m_exportVideoCancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    QObject::connect(sheet, &QDialog::rejected, this, [this] {
        m_abortingExportVideo.store(true);
        m_sheetReturnCode = abortResponse;
    });
    m_exportVideoWindow = sheet;
}

void GXExportProgress::endSheet(int returnCode)
{
    if (!isSheetVisible())
        return;
    m_sheetReturnCode = returnCode;
    m_exportVideoWindow->done(returnCode);
}
