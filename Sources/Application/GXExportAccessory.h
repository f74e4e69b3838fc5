#pragma once

#include <QWidget>

class GX3Document;
class QCheckBox;
class QComboBox;
class QFileDialog;

// The export accessory of the save panel: the format pop-up, whose items
// carry their export types, and the folder-mode switch. Choosing a format
// restricts the panel to its extension; exportOK() stores the choice when
// the export is written, so that the next export starts from it.
class GXExportAccessory : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kLastExportType = QStringLiteral("GXLastExportType");

    explicit GXExportAccessory(GX3Document* document, QWidget* parent = nullptr);

    // Sets the panel up: the formats (all when `exportTypes` is empty), the
    // last one chosen selected, the panel restricted to its extension.
    void prepareExportSavePanel(QFileDialog* panel, bool wizardExportable, const QStringList& exportTypes = {});
    QComboBox* savePopup() const { return m_savePopup; }
    QCheckBox* exportFolderModeButton() const { return m_folderMode; }
    // The chosen export type.
    QString exportType() const;
    // What is written: the export type, or a folder ("public.directory") of
    // pictures of that type while the folder switch is on.
    QString writtenType() const;
    // Selects the format of a type; false when the pop-up has no such item.
    bool selectExportType(const QString& type);
    void exportOK();

private:
    void changeSaveType();

    GX3Document* m_document = nullptr;
    QFileDialog* m_panel = nullptr;
    QComboBox* m_savePopup = nullptr;
    QCheckBox* m_folderMode = nullptr;
};
