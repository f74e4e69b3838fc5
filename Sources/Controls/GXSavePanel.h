#pragma once

#include <QFileDialog>

#include <functional>

class QLineEdit;

// A save panel whose format control follows the name typed: a name ending
// in the extension of a format the panel offers picks that format, and any
// other name gets the chosen format's extension before the panel checks for
// a file to replace, so the name written is the one the replace question
// asked about.
class GXSavePanel : public QFileDialog
{
    Q_OBJECT

public:
    // Chooses the format for a typed name (as the person types and once more
    // when they confirm) and answers the path to write: the typed path, or
    // it with the chosen format's extension added.
    using NameFollower = std::function<QString(const QString& typedPath)>;

    explicit GXSavePanel(QWidget* parent = nullptr, const QString& title = QString());

    void setNameFollower(NameFollower follower);

    // The field the person types the file name into.
    QLineEdit* nameField() const;

public slots:
    void accept() override;

private:
    NameFollower m_follower;
    bool m_following = false;
};
