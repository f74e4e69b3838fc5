// GXToolBox's search of the workspace's icon art: the one toolbox function
// that needs to know where the workspace keeps its content, so it lives with
// the workspace rather than with the rest of the toolbox (GXToolBoxFiles.cpp).

#include "Sources/Foundation/GXToolBox.h"

#include "Platform/Foundation/PathNames.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Every file below the folder, relative to it, each folder's entries in
// name order. Links are not entered.
void collectFiles(const QString& root, const QString& relative, QStringList& out)
{
    const QDir folder(relative.isEmpty() ? root : root + QLatin1Char('/') + relative);
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString path = relative.isEmpty() ? entry.fileName() : relative + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() && !entry.isSymLink())
            collectFiles(root, path, out);
        else if (entry.isFile())
            out.append(path);
    }
}

} // namespace

QString GXToolBox::searchIconWithPDFRep(const QByteArray& pdfData)
{
    if (pdfData.isEmpty())
        return QString();
    const QString root = iconartPath();
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return QString();
    QStringList files;
    collectFiles(root, QString(), files);
    for (const QString& relative : std::as_const(files)) {
        if (PathNames::pathExtension(relative).compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
            continue;
        QFile file(root + QLatin1Char('/') + relative);
        if (file.size() != pdfData.size() || !file.open(QIODevice::ReadOnly))
            continue;
        if (file.readAll() == pdfData)
            return relative;
    }
    return QString();
}
