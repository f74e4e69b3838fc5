// The process's picture budget: pictures let go least recently used first,
// never one its owner needs now, never the one just declared.
#include "Platform/Graphics/PictureBudget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct PictureBudgetCase
{
    const char* name;
    qint64 budget;
    std::vector<qint64> pictures;
    // Touched after all are declared, in this order.
    std::vector<int> touched;
    // May not go.
    std::vector<int> needed;
    std::vector<int> released;
};

} // namespace

TEST(PictureBudgetTest, PicturesGoLeastRecentlyUsedFirstWithinTheBudget)
{
    const PictureBudgetCase cases[] = {
        {"within the budget nothing goes", 100, {30, 30, 30}, {}, {}, {}},
        {"the oldest go first", 100, {40, 40, 40, 40}, {}, {}, {0, 1}},
        {"a use makes a picture recent", 100, {40, 40, 40}, {0}, {}, {1}},
        {"a picture needed now stays", 100, {40, 40, 40}, {}, {0}, {1}},
        {"only what is needed is left", 50, {40, 40, 40}, {}, {0, 1}, {2}},
    };
    for (const PictureBudgetCase& c : cases) {
        SCOPED_TRACE(c.name);
        PictureBudget budget;
        budget.setBudget(1000);
        std::vector<PictureBudget::Id> ids;
        std::vector<int> released;
        for (size_t i = 0; i < c.pictures.size(); ++i) {
            const bool needed = std::find(c.needed.begin(), c.needed.end(), int(i)) != c.needed.end();
            ids.push_back(budget.add(
                c.pictures[i], [&released, i] { released.push_back(int(i)); },
                [needed] { return !needed; }));
        }
        for (const int i : c.touched)
            budget.touch(ids[size_t(i)]);
        budget.setBudget(c.budget);
        EXPECT_EQ(released, c.released);
        qint64 kept = 0;
        for (size_t i = 0; i < c.pictures.size(); ++i)
            if (std::find(released.begin(), released.end(), int(i)) == released.end())
                kept += c.pictures[i];
        EXPECT_EQ(budget.usedBytes(), kept);
        EXPECT_EQ(budget.releasedCount(), released.size());
    }
}

TEST(PictureBudgetTest, TheNewestPictureStaysAndOwnersLetGoOnTheirOwn)
{
    PictureBudget budget;
    budget.setBudget(100);
    int releases = 0;
    const PictureBudget::Id first = budget.add(60, [&] { ++releases; });
    // Over the budget on its own: the older one goes, the new one stays.
    const PictureBudget::Id second = budget.add(150, [&] { ++releases; });
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(budget.usedBytes(), 150);
    EXPECT_EQ(budget.count(), 1);
    // An owner that drops its picture itself is not called.
    budget.remove(second);
    budget.remove(first);
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(budget.usedBytes(), 0);
    // A release that declares a picture of its own does not start another
    // pass over the list.
    PictureBudget::Id inner = 0;
    budget.add(80, [&] { inner = budget.add(10, [] {}); });
    budget.add(80, [] {});
    EXPECT_NE(inner, 0u);
    EXPECT_EQ(budget.usedBytes(), 90);
}
