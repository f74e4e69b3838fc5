#include "Sources/Application/GXApplication.h"

#include "Platform/Text/FontManager.h"
#include "Platform/Text/FontPanel.h"
#include "Sources/Environment/GXFontManager.h"
#include "Sources/Window/Fonts/GXFontPanel.h"

#include <gtest/gtest.h>

namespace {

// What main() does first: before anything in the process asks for the
// shared font manager or panel.
const bool fontClassesInstalled = [] {
    GXApplication::installFontClasses();
    return true;
}();

} // namespace

TEST(GXApplication, FirstRequestsForTheSharedFontObjectsAnswerTheApplicationsClasses)
{
    ASSERT_TRUE(fontClassesInstalled);
    FontManager* manager = FontManager::sharedFontManager();
    EXPECT_NE(qobject_cast<GXFontManager*>(manager), nullptr);
    EXPECT_EQ(GXFontManager::sharedFontManager(), manager);
    FontPanel* panel = FontPanel::sharedFontPanel();
    EXPECT_NE(dynamic_cast<GXFontPanel*>(panel), nullptr);
    EXPECT_EQ(panel->fontManager(), manager);
    // The same objects ever after.
    EXPECT_EQ(FontManager::sharedFontManager(), manager);
    EXPECT_EQ(FontPanel::sharedFontPanel(), panel);
}
