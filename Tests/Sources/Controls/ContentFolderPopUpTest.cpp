// A picker's pop-up filled with the content folder list: items with their
// represented objects and tags, separators, the categories submenu, and the
// action every choice reaches.

#include "Sources/Controls/ContentFolderPopUp.h"

#include "Sources/Controls/ControlAdditions.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using ContentPopUpTestItem = GXEnvironment::ContentFolderItem;

// An entry left at the default tag of 0 counts as untagged: the first test expects row 0, built
// this way, to hold no valid TagRole data.
ContentPopUpTestItem popUpTestEntry(const QString& title, const QVariant& object, int tag = 0)
{
    ContentPopUpTestItem item;
    item.title = title;
    item.representedObject = object;
    item.tag = tag;
    return item;
}

// The tests address rows by number, so the order here is fixed: 0 Masks, 1 separator, 2 Images
// with its submenu, 3 separator, 4 Mine, 5 Custom Folder. Adding or moving an entry shifts those
// literals, and the last entry must stay a plain one because the refill check uses it alone.
QList<ContentPopUpTestItem> popUpTestItems()
{
    ContentPopUpTestItem separator;
    separator.kind = ContentPopUpTestItem::Kind::Separator;
    ContentPopUpTestItem submenu;
    submenu.kind = ContentPopUpTestItem::Kind::Submenu;
    submenu.title = QStringLiteral("Images");
    submenu.tag = GXEnvironment::ContentFolderSubmenuTag;
    submenu.submenu = {popUpTestEntry(QStringLiteral("Wood"), QStringLiteral("Wood")),
                       popUpTestEntry(QStringLiteral("Stone"), QStringLiteral("Stone"))};
    return {popUpTestEntry(QStringLiteral("Masks"), QStringLiteral("Masks")),
            separator,
            submenu,
            separator,
            popUpTestEntry(QStringLiteral("Mine"), QStringList{QStringLiteral("/a.png")},
                           GXEnvironment::ContentFolderCustomFilesTag),
            popUpTestEntry(QStringLiteral("Custom Folder..."), {}, GXEnvironment::ContentFolderChooseCustomTag)};
}

} // namespace

TEST(ContentFolderPopUp, ItemsCarryTheirObjectsAndTagsAndTheFirstIsSelected)
{
    QComboBox list;
    // A leftover item shows that filling replaces and does not append: the count below must be 6,
    // not 7.
    list.addItem(QStringLiteral("old"));
    list.setCurrentIndex(0);
    ASSERT_TRUE(ContentFolderPopUp::fill(list, popUpTestItems()));
    ASSERT_EQ(list.count(), 6);
    EXPECT_EQ(list.currentIndex(), 0);
    EXPECT_EQ(list.currentText(), QStringLiteral("Masks"));
    EXPECT_EQ(list.itemData(0, ControlAdditions::RepresentedObjectRole), QVariant(QStringLiteral("Masks")));
    EXPECT_FALSE(list.itemData(0, ControlAdditions::TagRole).isValid());
    // Separators take up rows of their own, which is why Images sits at 2 and Mine at 4; they must
    // be disabled so that they can't be chosen.
    for (const int separator : {1, 3})
        EXPECT_FALSE(list.model()->flags(list.model()->index(separator, 0)) & Qt::ItemIsEnabled);
    EXPECT_EQ(ContentFolderPopUp::indexOfTag(list, GXEnvironment::ContentFolderSubmenuTag), 2);
    EXPECT_EQ(list.itemText(2), QStringLiteral("Images"));
    EXPECT_EQ(list.itemData(4, ControlAdditions::RepresentedObjectRole).toStringList(), QStringList{QStringLiteral("/a.png")});
    EXPECT_EQ(ContentFolderPopUp::indexOfTag(list, GXEnvironment::ContentFolderChooseCustomTag), 5);
    QMenu* submenu = ContentFolderPopUp::submenu(list);
    // The assertion ends the test here on null, before the pointer is dereferenced below.
    ASSERT_NE(submenu, nullptr);
    ASSERT_EQ(submenu->actions().size(), 2);
    EXPECT_EQ(ControlAdditions::representedObject(submenu->actions()[1]), QVariant(QStringLiteral("Stone")));

    // A second filling replaces everything, the submenu too.
    EXPECT_TRUE(ContentFolderPopUp::fill(list, {popUpTestItems().last()}));
    // The one entry left has no submenu, so a menu kept from the first filling would show up as
    // non-null below.
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(ContentFolderPopUp::submenu(list), nullptr);
    // An empty list makes fill() return false, where both fillings above returned true.
    EXPECT_FALSE(ContentFolderPopUp::fill(list, {}));
}

TEST(ContentFolderPopUp, ASubmenuChoiceReachesTheActionOrThePopUpsOwn)
{
    // With an action: every choice calls it, the submenu's entries too.
    {
        QComboBox list;
        QList<QPair<QVariant, int>> calls;
        ContentFolderPopUp::fill(list, popUpTestItems(), [&calls](QComboBox&, const QVariant& object, int tag) {
            calls.append({object, tag});
        });
        // The signal is emitted by hand because changing the current index in code doesn't raise
        // activated(), which stands for a user's choice. Row 4 is Mine, hence the file list and
        // custom files tag expected in calls[0].
        emit list.activated(4);
        ContentFolderPopUp::submenu(list)->actions()[0]->trigger();
        // Exactly two calls means one per choice, and the assertion guards the indexing that
        // follows.
        ASSERT_EQ(calls.size(), 2);
        EXPECT_EQ(calls[0].first.toStringList(), QStringList{QStringLiteral("/a.png")});
        EXPECT_EQ(calls[0].second, GXEnvironment::ContentFolderCustomFilesTag);
        EXPECT_EQ(calls[1].first, QVariant(QStringLiteral("Wood")));
    }
    // Without: the submenu's item is selected and the pop-up's own action
    // (its activated()) reads the entry chosen.
    {
        QComboBox list;
        ContentFolderPopUp::fill(list, popUpTestItems());
        QVariantList heard;
        // The chosen object has to be read inside the handler, since it is available only while
        // the signal is being delivered.
        QObject::connect(&list, &QComboBox::activated, &list, [&list, &heard](int) {
            heard << ContentFolderPopUp::chosenRepresentedObject(list);
        });
        ContentFolderPopUp::submenu(list)->actions()[1]->trigger();
        // Action 1 is Stone. No event loop runs here, so the handler must have run within
        // trigger(), and a single element means it ran once.
        EXPECT_EQ(heard, QVariantList{QStringLiteral("Stone")});
        EXPECT_EQ(list.currentIndex(), 2);
        EXPECT_EQ(ContentFolderPopUp::selectedTag(list), GXEnvironment::ContentFolderSubmenuTag);
        // Afterwards the selection answers for itself again.
        EXPECT_FALSE(ContentFolderPopUp::chosenRepresentedObject(list).isValid());
    }
}
