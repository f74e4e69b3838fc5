#include "Sources/Controls/GXOpenPanel.h"

#include <QDir>
#include <QFileInfo>

GXOpenPanel::GXOpenPanel(QWidget* parent, const QString& title, const QStringList& packageExtensions)
    : QFileDialog(parent, title)
    , m_packageExtensions(packageExtensions)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFile);
    // A double click on a package, or a typed package path, enters it as a
    // folder: the panel steps back out and opens it.
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString& folder) {
        if (!m_choosing && isPackage(folder))
            choosePackage(folder);
    });
}

bool GXOpenPanel::isPackage(const QString& path) const
{
    const QFileInfo info(path);
    return info.isDir() && m_packageExtensions.contains(info.suffix(), Qt::CaseInsensitive);
}

void GXOpenPanel::choosePackage(const QString& path)
{
    m_choosing = true;
    const QString package = QFileInfo(path).absoluteFilePath();
    // The panel shows the folder the package lies in, as after choosing a
    // file there.
    setDirectory(QFileInfo(package).absolutePath());
    m_chosen = package;
    m_choosing = false;
    QDialog::accept();
}

void GXOpenPanel::accept()
{
    const QStringList selected = selectedFiles();
    if (selected.size() == 1 && isPackage(selected.first())) {
        choosePackage(selected.first());
        return;
    }
    QFileDialog::accept();
    if (m_chosen.isEmpty() && result() == QDialog::Accepted && !selectedFiles().isEmpty())
        m_chosen = selectedFiles().first();
}
