// The application started as it runs, with a document open: memory the
// process frees stays with the C library for the next pictures and goes
// back to the system on its own while the event loop runs, without a
// document being closed.
#include "Sources/Application/GXApplication.h"

#include "Platform/Foundation/MemoryRelease.h"
#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Application/GXApplicationUI.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"
#include "Tests/Support/WindowRoadSupport.h"
#include "Tests/Support/ProcessMemory.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using testsupport::residentAnonymousKB;

class GXSessionFreedMemoryTest : public WindowRoadTest
{
};

} // namespace

TEST_F(GXSessionFreedMemoryTest, FreedMemoryGoesBackWhileTheApplicationRuns)
{
#if !defined(__GLIBC__)
    GTEST_SKIP() << "only the GNU C library keeps freed memory this way";
#endif
    if (residentAnonymousKB() < 0)
        GTEST_SKIP() << "no /proc/self/status";
    GX3Document design;
    design.setWritesPreviews(false);
    design.setSize(QSizeF(300, 200));
    design.addLayer(core3test::rectangleLayer(QRectF(20, 20, 100, 80)));
    const QString path = save(design, QStringLiteral("Freed.gyx4"));
    ASSERT_FALSE(path.isEmpty());

    GXApplication::Session session;
    session.launch({{path}, {}});
    GXApplicationUI& ui = session.ui();
    QDeadlineTimer opened(60000);
    while (ui.isOpeningFiles() && !opened.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    auto* document = qobject_cast<GX3Document*>(ui.controller().documentForURL(path));
    ASSERT_NE(document, nullptr);
    ASSERT_NE(ui.windowForDocument(document), nullptr);

    // 128 MB in blocks of the heaps, each followed by a small block that
    // stays: freed, they are holes the heaps cannot shrink by themselves.
    constexpr int kBlocks = 2048;
    constexpr std::size_t kBlockBytes = 64 * 1024;
    std::vector<void*> large;
    std::vector<void*> kept;
    for (int i = 0; i < kBlocks; ++i) {
        void* block = std::malloc(kBlockBytes);
        ASSERT_TRUE(block);
        std::memset(block, 1, kBlockBytes);
        large.push_back(block);
        kept.push_back(std::malloc(64));
    }
    const long before = residentAnonymousKB();
    for (void* block : large)
        std::free(block);

    // The watch looks every few seconds.
    const long goal = before - 64 * 1024;
    QDeadlineTimer deadline(6 * MemoryRelease::FreedMemoryWatch::kInterval.count());
    long now = residentAnonymousKB();
    while (now >= goal && !deadline.hasExpired()) {
        QTest::qWait(50);
        now = residentAnonymousKB();
    }
    EXPECT_LT(now, goal) << "before freeing " << before << " KB, now " << now << " KB";
    for (void* block : kept)
        std::free(block);
}
