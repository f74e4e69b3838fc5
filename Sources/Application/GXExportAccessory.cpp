#include "Sources/Application/GXExportAccessory.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/GX3Document.h"
#include "Sources/Core3/GX3DocumentExport.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>

GXExportAccessory::GXExportAccessory(GX3Document* document, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("Format:"), this));
    m_savePopup = new QComboBox(this);
    m_savePopup->setObjectName(QStringLiteral("savePopup"));
    layout->addWidget(m_savePopup);
    m_folderMode = new QCheckBox(tr("Export layers into a folder"), this);
    m_folderMode->setObjectName(QStringLiteral("exportFolderModeButton"));
    layout->addWidget(m_folderMode);
    layout->addStretch(1);
    connect(m_savePopup, &QComboBox::currentIndexChanged, this, &GXExportAccessory::changeSaveType);
    connect(m_folderMode, &QCheckBox::toggled, this, [this](bool on) {
        if (m_document) {
            m_document->setExportFolderMode(on);
            m_document->setExportFolderTypeName(exportType());
        }
        // A folder is written: no file name extension.
        if (m_panel)
            m_panel->setDefaultSuffix(on ? QString() : GX3DocumentExport::fileNameExtensionForType(exportType()));
    });
}

void GXExportAccessory::prepareExportSavePanel(QFileDialog* panel, bool, const QStringList& exportTypes)
{
    using namespace GX3DocumentExport;
    m_panel = panel;
    const QList<std::pair<QString, QString>> formats = {
        {QStringLiteral("JPEG"), typeJPEG}, {QStringLiteral("PNG"), typePNG}, {QStringLiteral("PDF"), typePDF},
        {QStringLiteral("TIFF"), typeTIFF}, {QStringLiteral("GIF"), typeGIF}, {QStringLiteral("EPS"), typeEPS},
    };
    const QSignalBlocker blocker(m_savePopup);
    m_savePopup->clear();
    for (const auto& [title, type] : formats) {
        if (exportTypes.isEmpty() || exportTypes.contains(type))
            m_savePopup->addItem(title, type);
    }
    m_folderMode->setChecked(false);
    m_folderMode->setVisible(exportTypes.isEmpty());
    if (!selectExportType(GXWorkspace::userDefaults().stringForKey(kLastExportType)))
        m_savePopup->setCurrentIndex(0);
    changeSaveType();
}

QString GXExportAccessory::exportType() const
{
    return m_savePopup->currentData().toString();
}

bool GXExportAccessory::selectExportType(const QString& type)
{
    const int index = m_savePopup->findData(type);
    if (index < 0)
        return false;
    m_savePopup->setCurrentIndex(index);
    return true;
}

void GXExportAccessory::changeSaveType()
{
    const QString type = exportType();
    if (m_document) {
        m_document->setExportDocumentType(type);
        m_document->setExportFolderTypeName(type);
    }
    const QString extension = GX3DocumentExport::fileNameExtensionForType(type);
    if (!m_panel || extension.isEmpty())
        return;
    m_panel->setNameFilter(QStringLiteral("%1 (*.%2)").arg(m_savePopup->currentText(), extension));
    m_panel->setDefaultSuffix(extension);
}

QString GXExportAccessory::writtenType() const
{
    return m_folderMode->isChecked() ? GX3Document::folderType : exportType();
}

void GXExportAccessory::exportOK()
{
    GXWorkspace::userDefaults().setObject(exportType(), kLastExportType);
}
