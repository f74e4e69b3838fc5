/*
 * Holds one sorted list of file names and answers questions about cells by indexing into it.
 * Reading a folder replaces the list and resets the three cell indices together; the lookups and
 * clicks then check a cell against the list's current length before using it.
 */
#include "Sources/Core3/Shading/GXShaderListModel.h"

#include "Sources/Environment/GXPreferencesController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

bool GXShaderListModel::setActiveFolderAndRead(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QDir directory(folder);
    if (!directory.exists() || !directory.isReadable())
        return false;
    // The names are gathered locally and the members assigned last, so the early returns above
    // leave the old list in place.
    QStringList names;
    for (const QFileInfo& entry : directory.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString name = entry.fileName();
        if (name.startsWith(QLatin1Char('.')) || entry.suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) != 0)
            continue;
        names.append(name);
    }
    // Names that differ only in case compare equal here and keep the order of the directory
    // listing.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    m_folder = folder;
    m_files = names;
    // The old indices would point at other files in the new list.
    m_selected = m_rightClicked = m_editing = -1;
    return true;
}

QString GXShaderListModel::fullPath(int cell) const
{
    return isBall(cell) ? QDir(m_folder).filePath(m_files.at(cell)) : QString();
}

QString GXShaderListModel::fileName(int cell) const
{
    return isBall(cell) ? m_files.at(cell) : QString();
}

QString GXShaderListModel::displayTitle(int cell) const
{
    if (!isBall(cell))
        return QString();
    const QString key = QFileInfo(m_files.at(cell)).completeBaseName();
    const QString custom = GXPreferencesController::folderCustomShaders();
    // Canonical paths let a folder reached through a symbolic link still match.
    const bool inCustom = !custom.isEmpty()
                          && QFileInfo(m_folder).canonicalFilePath() == QFileInfo(custom).canonicalFilePath();
    if (inCustom)
        return key;
    const QByteArray utf8 = key.toUtf8();
    // Qt returns the key itself when the table has no translation, so an unknown ball shows its
    // file name.
    return QCoreApplication::translate(titlesTable.toLatin1().constData(), utf8.constData());
}

int GXShaderListModel::cellWithTitle(const QString& title) const
{
    for (int i = 0; i < cellCount(); ++i)
        if (QFileInfo(m_files.at(i)).completeBaseName() == title)
            return i;
    return -1;
}

int GXShaderListModel::cellWithFullPath(const QString& path) const
{
    // The match is exact text, so the path must be spelled with the folder as it was given.
    for (int i = 0; i < cellCount(); ++i)
        if (fullPath(i) == path)
            return i;
    return -1;
}

bool GXShaderListModel::click(int cell)
{
    if (!isBall(cell))
        return false;
    m_rightClicked = -1;
    m_selected = cell;
    return true;
}

bool GXShaderListModel::rightClick(int cell)
{
    // A right click past the last ball also clears an earlier mark; the selection stays.
    m_rightClicked = isBall(cell) ? cell : -1;
    return m_rightClicked >= 0;
}

GXShaderListModel::Mark GXShaderListModel::markFor(int cell) const
{
    if (!isBall(cell))
        return Mark::None;
    // An open menu hides the selected ball's outline.
    if (m_rightClicked >= 0)
        return cell == m_rightClicked ? Mark::Filled : Mark::None;
    return cell == m_selected ? Mark::Outline : Mark::None;
}
