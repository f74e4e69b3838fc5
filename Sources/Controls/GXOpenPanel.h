#pragma once

#include <QFileDialog>
#include <QStringList>

// An open panel that takes a document package — a folder whose name ends in
// one of the package extensions — as one file: selecting it and confirming,
// typing its name, or double-clicking it opens it instead of entering it.
class GXOpenPanel : public QFileDialog
{
    Q_OBJECT

public:
    GXOpenPanel(QWidget* parent, const QString& title, const QStringList& packageExtensions);

    // The file or package chosen; empty before the panel was confirmed.
    QString chosenPath() const { return m_chosen; }

    bool isPackage(const QString& path) const;

public slots:
    void accept() override;

private:
    void choosePackage(const QString& path);

    QStringList m_packageExtensions;
    QString m_chosen;
    bool m_choosing = false;
};
