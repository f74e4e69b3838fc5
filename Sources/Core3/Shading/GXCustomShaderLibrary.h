#pragma once

#include "Platform/Foundation/Result.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Core3/Shading/GXShaderListModel.h"

#include <QString>

#include <functional>

class GXCustomShaderModel;

// What the custom ball editor does with the balls of the user's custom
// shaders folder, without its widgets: it keeps the ball list, the ball
// being edited (the edited cell) and writes the editing state back to its
// file whenever another ball is taken up. Creating, duplicating, renaming
// and deleting balls keep the list, the selection and the editor in step.
class GXCustomShaderLibrary
{
public:
    using Trash = std::function<Result<QString>(const QString&)>;

    // The editing state is the editor's; the folder is the preferences'
    // custom shaders folder. Deleted balls go to the user's Trash unless
    // another way is given.
    explicit GXCustomShaderLibrary(GXCustomShaderModel& editor, Trash trash = {});

    GXShaderListModel& list() { return m_list; }
    const GXShaderListModel& list() const { return m_list; }
    QString folder() const;
    // The cell whose ball the editor holds; −1 for none.
    int editedCell() const { return m_edited; }

    // Opening the sheet: the list of the folder; the named ball (a file
    // name with ".xml"), or the first when none is named, or a new ball
    // when the name is not in the list; it is selected and edited.
    void showSelectTitle(const QString& title);

    // A click on a ball: the edited ball is written to its file, then the
    // chosen ball is opened. False for a cell without a ball.
    bool selectCell(int cell);
    // Writes the editing state to the selected ball's file.
    Status saveBall();
    // Opens the selected ball's file again, dropping edits not written.
    void revertToSaved();

    // A new ball "Custom 001.xml", "Custom 002.xml", …: the edited ball is
    // written first; the new one holds the default values and is selected.
    bool addNewBall();
    // Duplicating: the selected ball (the active cell is the selection)
    // becomes "<name> copy.xml", "<name> copy 1.xml", … holding the current
    // edits, and is edited from then on; another (right-clicked) ball is
    // copied byte for byte to "<name> copy 001.xml", … and the selection
    // stays.
    bool copyBall();
    // Deleting the active ball. The selected ball: the one now at its place
    // is selected, else the one before it, and opened; another ball: the
    // selection stays.
    bool deleteBall();

    // A new image ball from a picture: "<picture name>.xml" numbered from
    // 001 in the folder, written and selected; the ball being edited is not
    // written first. False when the picture is null or no name is free.
    bool createFromImage(const Image& picture, const QString& pictureName);

    // A plain file name for a ball: not empty, no separators or control
    // characters, not "." or "..", not beginning with "." (hidden balls
    // would leave every list).
    static bool isPlainBallName(const QString& text);
    // Renames the cell's ball to text + ".xml"; refused names and names
    // taken leave it as it is (false). The same title changes nothing.
    bool renameBall(int cell, const QString& text);

private:
    bool refill();
    void edit(int cell);

    GXCustomShaderModel& m_editor;
    Trash m_trash;
    GXShaderListModel m_list;
    int m_edited = -1;
};
