/*
 * Keeps three things in step for the custom balls folder: the files on disk, the list of cells
 * read from it, and the ball held in the shared editor. Cell numbers shift whenever the folder is
 * read again, so the methods remember full paths across a read and look the cells up afterwards.
 * Editing state reaches a file before the editor is loaded with another ball or reset to defaults,
 * and new files are written before the list is reread so that they can be found in it. The
 * selection lives in the list, while m_edited says which cell the editor's values belong to.
 */
#include "Sources/Core3/Shading/GXCustomShaderLibrary.h"

#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Shading/GXCustomShaderModel.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Foundation/StringAdditions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {

// The path without its last suffix, folder included: "balls/red.v2.xml" gives "balls/red.v2", so
// dots inside a name survive.
QString customLibraryStem(const QString& path)
{
    const QFileInfo info(path);
    return info.dir().filePath(info.completeBaseName());
}

} // namespace

GXCustomShaderLibrary::GXCustomShaderLibrary(GXCustomShaderModel& editor, Trash trash)
    : m_editor(editor), m_trash(trash ? std::move(trash) : Trash(&StringAdditions::moveFileToUserTrash))
{
}

QString GXCustomShaderLibrary::folder() const
{
    return GXPreferencesController::folderCustomShaders();
}

bool GXCustomShaderLibrary::refill()
{
    // Both paths are taken before the read, because the same numbers may mean other balls after
    // it. When the read fails, m_edited keeps its value.
    const int selected = m_list.selectedCell();
    const QString selectedPath = m_list.fullPath(selected);
    const QString editedPath = m_list.fullPath(m_edited);
    if (!m_list.setActiveFolderAndRead(folder()))
        return false;
    m_list.setSelectedCell(m_list.cellWithFullPath(selectedPath));
    m_edited = m_list.cellWithFullPath(editedPath);
    return true;
}

void GXCustomShaderLibrary::edit(int cell)
{
    // The cell is read back from the list rather than taken from the argument, so m_edited and the
    // selection agree whatever the list made of the request. Nothing is saved here: callers that
    // need the previous edits must write them first, since opening replaces the editor's values.
    m_list.setSelectedCell(cell);
    m_edited = m_list.selectedCell();
    if (m_edited >= 0)
        m_editor.openXMLFile(m_list.fullPath(m_edited));
}

void GXCustomShaderLibrary::showSelectTitle(const QString& title)
{
    refill();
    QString name = title;
    if (name.isEmpty() && m_list.cellCount() > 0)
        name = m_list.fileName(0);
    // The comparison is with whole file names, so a title without ".xml" is not found and leads to
    // a new ball, as does an empty folder.
    const int cell = m_list.fileList().indexOf(name);
    if (cell < 0) {
        addNewBall();
        return;
    }
    edit(cell);
}

bool GXCustomShaderLibrary::selectCell(int cell)
{
    if (m_list.fullPath(cell).isEmpty())
        return false;
    // The edited ball is not opened again, which would replace unsaved edits with the file's
    // values.
    if (cell == m_edited)
        return true;
    if (m_edited >= 0)
        m_editor.saveToXMLFile(m_list.fullPath(m_edited));
    edit(cell);
    return true;
}

Status GXCustomShaderLibrary::saveBall()
{
    const QString path = m_list.fullPath(m_list.selectedCell());
    if (path.isEmpty())
        return Status::failure(QStringLiteral("no ball is selected"));
    return m_editor.saveToXMLFile(path);
}

void GXCustomShaderLibrary::revertToSaved()
{
    const QString path = m_list.fullPath(m_list.selectedCell());
    if (!path.isEmpty())
        m_editor.openXMLFile(path);
}

bool GXCustomShaderLibrary::addNewBall()
{
    // The editor still holds the previous ball here; toDefault below would lose its edits.
    if (m_list.selectedCell() >= 0)
        saveBall();
    const QString base = folder();
    if (base.isEmpty())
        return false;
    const QString path = StringAdditions::generateUniqueFileName(QDir(base).filePath(QStringLiteral("Custom.xml")));
    if (path.isEmpty()) {
        qCWarning(lcStyle2D) << "Error! I can't make file, because they are a lot";
        return false;
    }
    m_editor.toDefault();
    if (!m_editor.saveToXMLFile(path))
        return false;
    refill();
    m_list.setSelectedCell(m_list.cellWithFullPath(path));
    m_edited = m_list.selectedCell();
    return true;
}

bool GXCustomShaderLibrary::createFromImage(const Image& picture, const QString& pictureName)
{
    const QString base = folder();
    if (base.isEmpty() || picture.isNull())
        return false;
    const QString stem = QFileInfo(pictureName).completeBaseName();
    const QString path = StringAdditions::generateUniqueFileName(
        QDir(base).filePath((stem.isEmpty() ? QStringLiteral("Custom") : stem) + QStringLiteral(".xml")));
    if (path.isEmpty())
        return false;
    // Image mode makes saveToXMLFile store the picture instead of the colour ball's values. The
    // editor already holds the new ball, so the file need not be opened after saving.
    m_editor.picture = picture;
    m_editor.imageMode = true;
    m_editor.tab = 1;
    if (!m_editor.saveToXMLFile(path))
        return false;
    refill();
    m_list.setSelectedCell(m_list.cellWithFullPath(path));
    m_edited = m_list.selectedCell();
    return true;
}

bool GXCustomShaderLibrary::copyBall()
{
    const int active = m_list.activeCell();
    const QString source = m_list.fullPath(active);
    if (source.isEmpty())
        return false;
    // Copying the selected ball saves twice: first to its own file, then under the new name. The
    // editor's values suit both files, so only the selection and m_edited move to the copy.
    if (active == m_list.selectedCell()) {
        saveBall();
        QStringList stems;
        for (int i = 0; i < m_list.cellCount(); ++i)
            stems.append(customLibraryStem(m_list.fullPath(i)));
        const QString copy =
            StringAdditions::generateUniqueNameForCopyWithExistsNames(customLibraryStem(source), stems) + QStringLiteral(".xml");
        if (!m_editor.saveToXMLFile(copy))
            return false;
        m_list.dropRightClickedCell();
        refill();
        m_list.setSelectedCell(m_list.cellWithFullPath(copy));
        m_edited = m_list.selectedCell();
        return true;
    }
    // Another ball's edits are not in the editor, so its file is copied directly. QFile::copy does
    // not overwrite an existing file.
    const QString copy = StringAdditions::generateUniqueFileName(customLibraryStem(source) + QStringLiteral(" copy.xml"));
    if (copy.isEmpty() || !QFile::copy(source, copy)) {
        qCWarning(lcStyle2D).noquote() << "I can't duplicate the ball" << source;
        return false;
    }
    m_list.dropRightClickedCell();
    return refill();
}

bool GXCustomShaderLibrary::deleteBall()
{
    const int active = m_list.activeCell();
    const QString path = m_list.fullPath(active);
    if (path.isEmpty())
        return false;
    const bool selected = active == m_list.selectedCell();
    if (Result<QString> moved = m_trash(path); !moved) {
        qCWarning(lcStyle2D) << "File isn't removed";
        return false;
    }
    // The right-clicked cell is a position in the old list, so it is dropped before the list is
    // read again.
    m_list.dropRightClickedCell();
    if (!selected)
        return refill();
    const int row = active / GXShaderListModel::columns, column = active % GXShaderListModel::columns;
    // Both are cleared before the reread, so refill does not look for the path that has just gone,
    // and no later save is aimed at it.
    m_edited = -1;
    m_list.setSelectedCell(-1);
    refill();
    // The following ball has moved into the deleted one's place. If the last ball was deleted,
    // that place is past the end and the choice steps back one column, or from column 0 to the
    // last column of the row above. The range check below leaves nothing selected when the folder
    // is empty.
    int next = GXShaderListModel::cellAt(row, column);
    if (next >= m_list.cellCount())
        next = column > 0 ? GXShaderListModel::cellAt(row, column - 1)
                          : GXShaderListModel::cellAt(row - 1, GXShaderListModel::columns - 1);
    if (next >= 0 && next < m_list.cellCount())
        edit(next);
    return true;
}

bool GXCustomShaderLibrary::isPlainBallName(const QString& text)
{
    if (text.isEmpty() || text.startsWith(QLatin1Char('.')))
        return false;
    // The line and paragraph separators U+2028 and U+2029 have Unicode categories of their own, so
    // the control and format tests do not cover them.
    for (const QChar c : text)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control
            || c.category() == QChar::Other_Format || c == QChar(0x2028) || c == QChar(0x2029))
            return false;
    return true;
}

bool GXCustomShaderLibrary::renameBall(int cell, const QString& text)
{
    const QString path = m_list.fullPath(cell);
    if (path.isEmpty())
        return false;
    // Tested before the name rules, so an unchanged title is accepted even if those rules would
    // refuse it.
    if (text == QFileInfo(path).completeBaseName())
        return true;
    if (!isPlainBallName(text))
        return false;
    const QString target = QDir(m_list.folder()).filePath(text + QStringLiteral(".xml"));
    if (QFileInfo::exists(target) || !QFile::rename(path, target))
        return false;
    // The list is sorted again: the selection and the edited ball follow their files.
    const auto followed = [&](int at) { return at == cell ? target : m_list.fullPath(at); };
    // The list still holds the old paths at this point. refill would search for the renamed ball
    // under its former name, so the target path is substituted before the reread.
    const QString selectedPath = followed(m_list.selectedCell());
    const QString editedPath = followed(m_edited);
    m_list.setActiveFolderAndRead(m_list.folder());
    m_list.setSelectedCell(m_list.cellWithFullPath(selectedPath));
    m_edited = m_list.cellWithFullPath(editedPath);
    return true;
}
