// The English texts of the names looked up by key: the undo steps' keys and
// the inspectors' key paths read as words once the application installs
// them; other texts stay as they are.
#include "Sources/Application/GXEnglishNames.h"

#include "Sources/Core3/Layer/GXLayersController.h"
#include "Sources/Foundation/StringAdditions.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// Installed for one test only: the other tests read the keys themselves.
class GXEnglishNamesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(QCoreApplication::installTranslator(&names)); }
    void TearDown() override { QCoreApplication::removeTranslator(&names); }

    GXEnglishNames names;
};

} // namespace

TEST_F(GXEnglishNamesTest, UndoKeysAndKeyPathsReadAsWords)
{
    const struct
    {
        const char* key;
        const char* name;
    } cases[] = {
        {"CHANGE_ORIGIN", "Move"},
        {"CHANGE_SIZE", "Resize"},
        {"CHANGE_FILL_COLOR", "Fill Color"},
        {"Add Layer", "Add Layer"},
        {"NO_SUCH_KEY", "NO_SUCH_KEY"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringAdditions::localizedString(QString::fromLatin1(c.key)), QString::fromLatin1(c.name)) << c.key;
    EXPECT_EQ(QCoreApplication::translate("GX3Document", "CHANGE_ORIGIN"), QStringLiteral("Move"));
    EXPECT_EQ(GXLayersController::undoActionNameForKeyPath(QStringLiteral("styleUnit2D.isShadow")),
              QStringLiteral("Drop Shadow"));
    EXPECT_EQ(GXLayersController::undoActionNameForKeyPath(QStringLiteral("styleUnit2D.glowUnit.color")),
              QStringLiteral("Glow"));
}
