#pragma once

// Driving the browsers' folder chooser as a person does: clicks in its list
// and on its Choose button.

#include "Sources/Controls/GXFolderChooser.h"

#include <QDialogButtonBox>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace folderChooserTest {

// Presses the chooser's Choose button, as a click does.
inline void pressChoose(GXFolderChooser& chooser)
{
    auto* buttons = chooser.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QPushButton* choose = buttons->button(QDialogButtonBox::Open);
    if (!choose)
        choose = buttons->button(QDialogButtonBox::Save);
    ASSERT_NE(choose, nullptr);
    // The folder's listing arrives from the file system's watcher thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return choose->isEnabled(); }, 5000));
    QTest::mouseClick(choose, Qt::LeftButton);
}

// Clicks the names in the chooser's list (with Ctrl after the first), once
// the folder's listing is in.
inline void selectInList(GXFolderChooser& chooser, const QStringList& names)
{
    auto* list = chooser.findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    auto rowOf = [&](const QString& name) {
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row) {
            const QModelIndex index = list->model()->index(row, 0, root);
            if (index.data().toString() == name)
                return index;
        }
        return QModelIndex();
    };
    for (const QString& name : names)
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(name).isValid(); }, 5000)) << name.toStdString();
    bool first = true;
    for (const QString& name : names) {
        const QRect item = list->visualRect(rowOf(name));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier, item.center());
        first = false;
    }
}

} // namespace folderChooserTest
