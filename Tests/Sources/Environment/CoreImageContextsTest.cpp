/*
 * Checks that the context chosen by preference is a software renderer exactly when the
 * processor-only preference is on, and that it fills a QImage through the caller's painter.
 */
#include "Sources/Environment/CoreImageContexts.h"

#include "Sources/Environment/GXPreferencesController.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

TEST(CoreImageContexts, ProcessorOnlyFollowsThePreference)
{
    const bool saved = GXPreferencesController::onlyCPU();
    QImage target(4, 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    EXPECT_TRUE(CIContextOnlyCPU(painter).isSoftwareRenderer());
    EXPECT_EQ(&CIContextOnlyCPU(painter).painter(), &painter);

    GXPreferencesController::setOnlyCPU(true);
    EXPECT_TRUE(CIContextByPrefs(painter).isSoftwareRenderer());
    GXPreferencesController::setOnlyCPU(false);
    EXPECT_FALSE(CIContextByPrefs(painter).isSoftwareRenderer());
    // Restored before the ASSERT below, which would leave the test early on failure and keep the
    // changed preference.
    GXPreferencesController::setOnlyCPU(saved);

    const CIImage red = CIImage::imageWithColor(CIColor(1, 0, 0));
    ASSERT_TRUE(CIContextByPrefs(painter).drawImage(red, QRectF(0, 0, 4, 4), QRectF(0, 0, 4, 4)));
    painter.end();
    EXPECT_EQ(target.pixel(2, 2), qRgb(255, 0, 0));
}
