/*
 * Runs the CollectionAdditions functions over small lists of objects, variants, strings and files,
 * where the order of a result counts as much as its content. CollectionElement is the common
 * target: messages and keys reach it by name through Qt's meta-object system, and its two counters
 * reveal calls that leave no result to look at. The file tests build their trees in a
 * QTemporaryDir through writeFile, which must succeed before anything is listed. Because the
 * Q_OBJECT class lives in a .cpp, the moc output has to be included after it, at the very end.
 */
#include "Sources/Foundation/CollectionAdditions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

using namespace CollectionAdditions;

bool writeFile(const QString& path)
{
    // QFile::open does not create folders, so the parents come first. The result of mkpath can be
    // ignored: if it fails, the open below fails too and the caller sees false.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Opening for writing is enough to create an empty file; the QFile destructor closes it.
    return file.open(QIODevice::WriteOnly);
}

} // namespace

// An element that answers a few messages, and has bounds.
class CollectionElement : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QObject* partner READ partner WRITE setPartner)
    Q_PROPERTY(double minX MEMBER m_minX)
    Q_PROPERTY(double minY MEMBER m_minY)
    Q_PROPERTY(double maxX MEMBER m_maxX)
    Q_PROPERTY(double maxY MEMBER m_maxY)

public:
    // QRectF's right and bottom are left + width and top + height, so QRectF(-3, 2, 4, 4) is
    // stored as x -3 to 1 and y 2 to 6.
    explicit CollectionElement(const QString& name, QRectF bounds = QRectF())
        : m_name(name), m_minX(bounds.left()), m_minY(bounds.top()), m_maxX(bounds.right()), m_maxY(bounds.bottom())
    {
    }

    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    QObject* partner() const { return m_partner; }
    void setPartner(QObject* partner)
    {
        // There is no check for an equal pointer, so setting the same partner again still counts.
        // That lets a test tell a skipped write from a repeated one. The partner is not owned.
        m_partner = partner;
        ++partnerSets;
    }

    // Gives a typed null pointer, which the collected results must turn into an invalid QVariant.
    Q_INVOKABLE QObject* nothing() const { return nullptr; }
    // Depends on the name's length, so elements with different names give different numbers and a
    // mixed-up order shows.
    Q_INVOKABLE int times(int factor) const { return int(m_name.size()) * factor; }
    // The name stands between the arguments, so swapped arguments would change the text.
    Q_INVOKABLE QString joined(const QString& a, const QString& b) const { return a + m_name + b; }
    Q_INVOKABLE void touch() { ++touches; }

    int partnerSets = 0;
    int touches = 0;

private:
    QString m_name;
    QObject* m_partner = nullptr;
    // Four separate fields, because each MEMBER property binds to one of them; this is how bounds
    // can be read by key.
    double m_minX = 0, m_minY = 0, m_maxX = 0, m_maxY = 0;
};

TEST(CollectionAdditions, MessagesToEveryElement)
{
    CollectionElement a(QStringLiteral("a"));
    CollectionElement bb(QStringLiteral("bb"));
    const QList<CollectionElement*> elements = {&a, &bb};

    // Null results are stored as the null object, one per element.
    const QVariantList nothing = resultsOfMakeObjectsPerformSelector(elements, "nothing");
    // An ASSERT, since indexing a shorter list below would be out of range.
    ASSERT_EQ(nothing.size(), 2);
    EXPECT_FALSE(nothing[0].isValid());
    EXPECT_FALSE(nothing[1].isValid());

    // Name length times factor: 1 * 3 = 3 and 2 * 3 = 6, in the order of the elements.
    EXPECT_EQ(resultsOfMakeObjectsPerformSelector(elements, "times", 3), (QVariantList{3, 6}));
    EXPECT_EQ(resultsOfMakeObjectsPerformSelector(elements, "joined", QStringLiteral("<"), QStringLiteral(">")),
              (QVariantList{QStringLiteral("<a>"), QStringLiteral("<bb>")}));
    // name() is not Q_INVOKABLE; the meta-object knows it as a property, so a message must also
    // work as a property read.
    EXPECT_EQ(resultsOfMakeObjectsPerformSelector(elements, "name"),
              (QVariantList{QStringLiteral("a"), QStringLiteral("bb")}));
    // A message that answers nothing, and one nobody answers.
    const QVariantList touched = resultsOfMakeObjectsPerformSelector(elements, "touch");
    EXPECT_EQ(a.touches, 1);
    EXPECT_FALSE(touched[1].isValid());
    const QVariantList unknown = resultsOfMakeObjectsPerformSelector(elements, "fly");
    // An unanswered message still yields one entry per element, which keeps result indexes in step
    // with the elements.
    ASSERT_EQ(unknown.size(), 2);
    EXPECT_FALSE(unknown[0].isValid());
    // A null element answers the null object.
    EXPECT_EQ(resultsOfMakeObjectsPerformSelector(QList<QObject*>{nullptr}, "name").size(), 1);

    try {
        // The null message is refused with an exception even though the elements themselves are
        // fine. FAIL() is reached if nothing is thrown; another exception type would escape the
        // handler and fail the test as well.
        resultsOfMakeObjectsPerformSelector(elements, nullptr);
        FAIL() << "a null message must throw";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "aSelector cannot be NULL.");
    }
}

TEST(CollectionAdditions, ListsFilesByExtension)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // This file is handed over by its own path, while b is handed over as a folder to search.
    const QString pic = root.filePath(QStringLiteral("a/pic.png"));
    const QString b = root.filePath(QStringLiteral("b"));
    ASSERT_TRUE(writeFile(pic));
    ASSERT_TRUE(writeFile(b + QStringLiteral("/x.png")));
    ASSERT_TRUE(writeFile(b + QStringLiteral("/sub/y.png")));
    // Z.PNG is in none of the expected lists: the extension is compared with its case.
    ASSERT_TRUE(writeFile(b + QStringLiteral("/Z.PNG")));
    ASSERT_TRUE(writeFile(b + QStringLiteral("/skip_me.png")));
    ASSERT_TRUE(writeFile(b + QStringLiteral("/notes.txt")));

    const QStringList paths = {pic, b};
    const QStringList png = {QStringLiteral("png")};
    // Without recursion sub/y.png is left out. Inside b the names come sorted, skip_me before x,
    // whatever the order of creation.
    EXPECT_EQ(listFilesWithExtensions(paths, png, false),
              (QStringList{pic, b + QStringLiteral("/skip_me.png"), b + QStringLiteral("/x.png")}));
    // With recursion the files of sub are sorted in by path: "skip_me.png", "sub/y.png", "x.png".
    EXPECT_EQ(listFilesWithExtensions(paths, png, true),
              (QStringList{pic, b + QStringLiteral("/skip_me.png"), b + QStringLiteral("/sub/y.png"),
                           b + QStringLiteral("/x.png")}));
    // The extra text drops skip_me.png, whose name starts with it, and leaves the rest of the
    // order alone.
    EXPECT_EQ(listFilesWithExtensions(paths, png, QStringLiteral("skip"), true),
              (QStringList{pic, b + QStringLiteral("/sub/y.png"), b + QStringLiteral("/x.png")}));
    EXPECT_TRUE(listFilesWithExtensions({}, png, true).isEmpty());
    // A path that does not exist adds nothing and is not an error.
    EXPECT_TRUE(listFilesWithExtensions({root.filePath(QStringLiteral("missing"))}, png, true).isEmpty());
}

TEST(CollectionAdditions, ReadsFilesOfOneFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Two names should match; the others differ by being hidden, by case, by extension, or by
    // having no dot at all.
    for (const char* name : {"b.xml", "a.xml", ".hidden.xml", "A.XML", "notes.txt", "xml"})
        ASSERT_TRUE(writeFile(root.filePath(QString::fromLatin1(name))));

    // The old entry must be gone afterwards: a successful read replaces the list, it does not
    // append.
    QStringList withoutDot = {QStringLiteral("old")};
    QStringList withDot;
    ASSERT_TRUE(readFilesFromFolder(withoutDot, root.path(), QStringLiteral("xml")));
    ASSERT_TRUE(readFilesFromFolder(withDot, root.path(), QStringLiteral(".xml")));
    EXPECT_EQ(withoutDot, (QStringList{QStringLiteral("a.xml"), QStringLiteral("b.xml")}));
    // The extension may be given with or without its leading dot.
    EXPECT_EQ(withDot, withoutDot);

    QStringList kept = {QStringLiteral("kept")};
    EXPECT_FALSE(readFilesFromFolder(kept, root.filePath(QStringLiteral("missing")), QStringLiteral("xml")));
    // On failure the caller's list keeps its content.
    EXPECT_EQ(kept, QStringList{QStringLiteral("kept")});
}

TEST(CollectionAdditions, UnionBounds)
{
    // The second rectangle spans x 5 to 20 and y -5 to 3, so together they span x 0 to 20 and y -5
    // to 10: width 20, height 15.
    EXPECT_EQ(unionBounds({QVariant(QRectF(0, 0, 10, 10)), QVariant(QRectF(5, -5, 15, 8))}), QRectF(0, -5, 20, 15));
    EXPECT_EQ(unionBounds({}), QRectF(0, 0, 0, 0));

    CollectionElement layer(QStringLiteral("layer"), QRectF(-3, 2, 4, 4));
    // The layer spans x -3 to 1 and y 2 to 6; the unit square pulls the top up to 0, giving height
    // 6. The number 7 has no bounds and is passed over.
    EXPECT_EQ(unionBounds({QVariant::fromValue<QObject*>(&layer), QVariant(QRectF(0, 0, 1, 1)), QVariant(7)}),
              QRectF(-3, 0, 4, 6));
}

TEST(CollectionAdditions, IndexesAndDistinctElements)
{
    const QStringList list = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")};
    // Each object counts at its first position: "a" gives 0 and never 2, "c" gives 3. The repeated
    // "a" adds nothing and the absent "z" is ignored.
    EXPECT_EQ(indexesOfObjects(list, QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("a"),
                                                 QStringLiteral("z")}),
              (IndexSet{0, 3}));
    EXPECT_EQ(numberOfDistinctObjects(list), 3);
    // The first occurrence of each element stays, in the original order.
    EXPECT_EQ(arrayWithDistinctObjects(list), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_TRUE(isAllObjectsIdentical(QStringList{QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x")}));
    // An empty list does not count as identical, so callers may take true to mean there is at
    // least one element.
    EXPECT_FALSE(isAllObjectsIdentical(QStringList()));
    EXPECT_FALSE(isAllObjectsIdentical(list));
    // A list has no integer value, even when its elements are numbers.
    EXPECT_EQ(intValue(QVariantList{1, 2}), 0);

    QStringList target = {QStringLiteral("x"), QStringLiteral("y")};
    EXPECT_TRUE(insertObjects(target, QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 1));
    EXPECT_EQ(target, (QStringList{QStringLiteral("x"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                   QStringLiteral("y")}));
    // Index 9 lies beyond the five elements, so the call reports false and must leave the target
    // as it was.
    EXPECT_FALSE(insertObjects(target, QStringList{QStringLiteral("z")}, 9));
    EXPECT_EQ(target.size(), 5);
    // Source and target are the same list here, so the insertion must not read elements it has
    // just moved: 5 + 5 = 10.
    EXPECT_TRUE(insertObjects(target, target, 0));
    EXPECT_EQ(target.size(), 10);
}

TEST(CollectionAdditions, SettingOneKeyOnParallelElements)
{
    CollectionElement a(QStringLiteral("a"));
    CollectionElement b(QStringLiteral("b"));
    CollectionElement partner(QStringLiteral("p"));
    const QList<QObject*> elements = {&a, &b};

    // Different counts: nothing is set.
    EXPECT_FALSE(setValueArray(elements, {QStringLiteral("x")}, QStringLiteral("name")));
    EXPECT_EQ(a.name(), QStringLiteral("a"));

    ASSERT_TRUE(setValueArray(elements, {QStringLiteral("x"), QStringLiteral("y")}, QStringLiteral("name")));
    EXPECT_EQ(a.name(), QStringLiteral("x"));
    EXPECT_EQ(b.name(), QStringLiteral("y"));

    // An element that holds that very object already is skipped.
    a.setPartner(&partner);
    // The setup call above was counted too, so the counter starts again from zero.
    a.partnerSets = 0;
    const QVariant same = QVariant::fromValue<QObject*>(&partner);
    ASSERT_TRUE(setValueArray(elements, {same, same}, QStringLiteral("partner")));
    EXPECT_EQ(a.partnerSets, 0);
    // Only b lacked the partner, so one write is expected there and none on a.
    EXPECT_EQ(b.partnerSets, 1);
    EXPECT_EQ(b.partner(), &partner);

    // The counts match here; it is the undeclared key that makes the call report false.
    EXPECT_FALSE(setValueArray(elements, {1, 2}, QStringLiteral("noSuchKey")));
}

#include "CollectionAdditionsTest.moc"
