#include "Sources/Controls/GXSavePanel.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

GXSavePanel::GXSavePanel(QWidget* parent, const QString& title)
    : QFileDialog(parent, title)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    if (QLineEdit* field = nameField()) {
        connect(field, &QLineEdit::textChanged, this, [this, field](const QString& text) {
            if (!m_follower || m_following || text.isEmpty())
                return;
            // While typing, only the format follows. A new name filter makes
            // the panel put the filter's extension in place of the typed
            // one ("jpeg" becomes "jpg"): the name stays as typed.
            const int cursor = field->cursorPosition();
            m_following = true;
            m_follower(directory().absoluteFilePath(text));
            if (field->text() != text) {
                field->setText(text);
                field->setCursorPosition(cursor);
            }
            m_following = false;
        });
    }
}

void GXSavePanel::setNameFollower(NameFollower follower)
{
    m_follower = std::move(follower);
}

QLineEdit* GXSavePanel::nameField() const
{
    return findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

void GXSavePanel::accept()
{
    const QStringList typed = selectedFiles();
    if (m_follower && typed.size() == 1 && !QFileInfo(typed.first()).isDir()) {
        QLineEdit* field = nameField();
        const QString text = field ? field->text() : QString();
        m_following = true;
        const QString path = m_follower(typed.first());
        // The panel's own checks (a folder to enter, a file to replace) see
        // the name that will be written.
        if (path.isEmpty() || path == typed.first()) {
            // A new name filter puts its extension in place of the typed one.
            if (field && field->text() != text)
                field->setText(text);
        } else {
            // Into the field itself: the panel does not change a field
            // the person is typing in.
            const QFileInfo written(path);
            if (written.absolutePath() != directory().absolutePath())
                setDirectory(written.absolutePath());
            if (field)
                field->setText(written.fileName());
        }
        m_following = false;
    }
    QFileDialog::accept();
}
