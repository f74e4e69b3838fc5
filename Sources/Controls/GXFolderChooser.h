#pragma once

#include <QFileDialog>
#include <QStringList>

#include <functional>

// The one chooser of the browsers' "Custom Folder..." items. Its Choose
// button takes the folder selected in the list (or, with none selected, the
// folder it shows) and returns it; a double click enters a folder. Where the
// browser also takes files, files of the name filter can be chosen too, one
// or several.
class GXFolderChooser : public QFileDialog
{
    Q_OBJECT

public:
    enum class Mode {
        Folder,         // one folder
        FolderOrFiles,  // one folder, or files
    };

    GXFolderChooser(QWidget* parent, Mode mode, const QString& title = QString(), const QString& start = QString());

    // The chooser, window-modal over `parent`, deleted when it closes;
    // `done` receives the chosen paths, none when it was cancelled.
    static GXFolderChooser* open(QWidget* parent, Mode mode, const QString& nameFilter,
                                 std::function<void(const QStringList&)> done, const QString& start = QString());

    // The paths the chooser gave, none before it was confirmed.
    QStringList chosenPaths() const { return m_chosen; }

public slots:
    void accept() override;

private:
    Mode m_mode;
    QStringList m_chosen;
};
