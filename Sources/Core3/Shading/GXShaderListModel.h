#pragma once

#include <QString>
#include <QStringList>

// The ball list of the custom ball editor without its widgets: the shader
// files of one folder laid out in two columns, the selected ball, the
// right-clicked ball while its context menu is open, and the ball whose
// title is being renamed. Cells are numbered row by row from 0; a cell past
// the last ball has no path, shows nothing and takes no clicks.
class GXShaderListModel
{
public:
    static constexpr int columns = 2;
    static inline const QString titlesTable = QStringLiteral("LocalizableShaders");

    // How a cell is marked: the right-clicked ball filled while its menu is
    // open, otherwise the selected ball outlined.
    enum class Mark { None, Outline, Filled };

    // Lists the folder's ".xml" files, case-insensitively sorted, without
    // names beginning with "."; the one list gives both the rows and the
    // cells. False for an empty path or an unreadable folder, the list
    // unchanged. The selection and marks are cleared.
    bool setActiveFolderAndRead(const QString& folder);

    QString folder() const { return m_folder; }
    const QStringList& fileList() const { return m_files; }
    int cellCount() const { return int(m_files.size()); }
    // (count − 1) / 2 + 1: one row for no ball or one.
    int rowCount() const { return (cellCount() - 1) / columns + 1; }

    // The ball of a cell: its file's path and its title; empty past the
    // last ball.
    QString fullPath(int cell) const;
    QString fileName(int cell) const;
    // A ball of the user's custom folder shows its file name without
    // extension; any other its localised title from "LocalizableShaders".
    QString displayTitle(int cell) const;
    static int cellAt(int row, int column) { return row * columns + column; }
    // The first cell whose file name without extension is the title; −1.
    int cellWithTitle(const QString& title) const;
    int cellWithFullPath(const QString& path) const;

    // Clicks: only on a ball (false otherwise, nothing changes). A click
    // selects it and forgets a right-clicked ball; a right click marks it
    // until dropRightClickedCell().
    bool click(int cell);
    bool rightClick(int cell);
    void dropRightClickedCell() { m_rightClicked = -1; }
    int selectedCell() const { return m_selected; }
    void setSelectedCell(int cell) { m_selected = isBall(cell) ? cell : -1; }
    int rightClickedCell() const { return m_rightClicked; }
    // The right-clicked ball while there is one, otherwise the selected one.
    int activeCell() const { return m_rightClicked >= 0 ? m_rightClicked : m_selected; }
    Mark markFor(int cell) const;

    // While a title is renamed in place its cell shows no title.
    void setEditingCell(int cell) { m_editing = isBall(cell) ? cell : -1; }
    int editingCell() const { return m_editing; }
    bool showsTitle(int cell) const { return isBall(cell) && cell != m_editing; }

private:
    bool isBall(int cell) const { return cell >= 0 && cell < cellCount(); }

    QString m_folder;
    QStringList m_files;
    int m_selected = -1;
    int m_rightClicked = -1;
    int m_editing = -1;
};
