#include "Sources/Controls/GXFolderChooser.h"

#include "Sources/Foundation/StringAdditions.h"

#include <QFileInfo>
#include <QPointer>

GXFolderChooser::GXFolderChooser(QWidget* parent, Mode mode, const QString& title, const QString& start)
    : QFileDialog(parent, title.isEmpty() ? StringAdditions::localizedString(QStringLiteral("Choose folder")) : title,
                  start)
    , m_mode(mode)
{
    setObjectName(QStringLiteral("folderChooser"));
    // The toolkit's own dialog: the desktop's may open a folder where this
    // one is to return it.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptOpen);
    if (mode == Mode::Folder) {
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        setFileMode(QFileDialog::ExistingFiles);
    }
    setLabelText(QFileDialog::Accept, StringAdditions::localizedString(QStringLiteral("Choose")));
    connect(this, &QDialog::finished, this, [this](int result) {
        if (result == QDialog::Accepted && m_chosen.isEmpty())
            m_chosen = selectedFiles();
        else if (result != QDialog::Accepted)
            m_chosen.clear();
    });
}

void GXFolderChooser::accept()
{
    m_chosen.clear();
    if (m_mode == Mode::FolderOrFiles) {
        // A folder selected in the list is the choice, not a place to go:
        // the list's double click is the way into it. With nothing
        // selected, the folder on show is chosen.
        const QStringList files = selectedFiles();
        if (files.isEmpty() || (files.size() == 1 && QFileInfo(files.first()).isDir())) {
            m_chosen = files.isEmpty() ? QStringList{directory().absolutePath()} : files;
            QDialog::accept();
            return;
        }
    }
    QFileDialog::accept();
}

GXFolderChooser* GXFolderChooser::open(QWidget* parent, Mode mode, const QString& nameFilter,
                                       std::function<void(const QStringList&)> done, const QString& start)
{
    auto* chooser = new GXFolderChooser(parent, mode, QString(), start);
    if (!nameFilter.isEmpty())
        chooser->setNameFilter(nameFilter);
    chooser->setWindowModality(Qt::WindowModal);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<GXFolderChooser> guard(chooser);
    connect(chooser, &QDialog::finished, chooser, [guard, done = std::move(done)](int) {
        if (guard && done)
            done(guard->chosenPaths());
    });
    chooser->QDialog::open();
    return chooser;
}
