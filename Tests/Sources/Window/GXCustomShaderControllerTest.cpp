// The custom ball editor's dialog: its list, renaming keys, tabs, highlight
// boxes, light-point drags, sample text, help and reveal, in a workspace of
// its own.
#include "Sources/Window/GXCustomShaderController.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/Foundation/PropertyList.h"
#include "Sources/Core3/GXShaderLightPoints.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Checks look at the ball files on disk as well as at the editor's state. The tests count on a
// custom folder with no balls at the start: the first dialog then makes "Custom 001.xml", the name
// that later steps expect.
class GXCustomShaderControllerTest : public WindowRoadTest
{
protected:
    QString customFolder() const { return GXPreferencesController::folderCustomShaders(); }
    // Reads the folder again at each call and gives bare file names sorted by name, so a whole
    // list can be compared and a stray or missing .xml file fails the check.
    QStringList customBalls() const
    {
        return QDir(customFolder()).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    }
};

// Two highlights on, the second switched off.
void customShaderEditorTwoHighlights(GXCustomShaderController& editor)
{
    editor.addControls();
    editor.addControls();
    // Apart on the ball: one to the right, one to the left.
    for (int i : {0, 1}) {
        // toMap() gives a copy, so the changed entry has to be put back into the list below.
        QVariantMap entry = editor.model().highlights.at(i).toMap();
        entry.insert(QStringLiteral("azimuth"), i == 0 ? 1.5 : -1.5);
        entry.insert(QStringLiteral("elevation"), 0.5);
        editor.model().highlights[i] = entry;
    }
    // The entries were changed behind the controls' back; this brings the controls in line with
    // the model before the second highlight is switched off.
    editor.fromValuesToControls();
    editor.desableControls(1, false);
}

} // namespace

TEST_F(GXCustomShaderControllerTest, HighlightBoxesStackFromTheTopThreePointsApart)
{
    struct Row
    {
        int index;
        int top;
    };
    // Each box is 73 high and 3 points separate two boxes, so tops are 76 apart: index 5 starts at
    // 5 * 76 = 380.
    for (const Row& row : {Row{0, 0}, Row{1, 76}, Row{2, 152}, Row{5, 380}}) {
        const QRect frame = GXCustomShaderController::highlightBoxFrame(row.index);
        EXPECT_EQ(frame.top(), row.top) << row.index;
        EXPECT_EQ(frame.size(), QSize(334, 73));
    }
    // QRect::bottom() is top + height - 1, here 72 for the first box, hence the extra 1: 76 - 72 -
    // 1 = 3.
    EXPECT_EQ(GXCustomShaderController::highlightBoxFrame(1).top() - GXCustomShaderController::highlightBoxFrame(0).bottom() - 1, 3);

    GXCustomShaderController editor;
    editor.showDialogWithDelegate(nullptr, {}, QString());
    for (int i = 0; i < 3; ++i)
        editor.addControls();
    ASSERT_EQ(editor.highlightBoxCount(), 3);
    // The entry at index 2 is followed by value: deleting index 1 moves it to index 1, and
    // upButton(1) then moves it to index 0.
    const QVariant second = editor.model().highlights.at(2);
    // Moving the top one up changes nothing; a delete packs the boxes.
    const QVariantList before = editor.model().highlights;
    editor.upButton(0);
    EXPECT_EQ(editor.model().highlights, before);
    // The last box has nothing below it, so moving it down must leave the list as it was too.
    editor.downButton(2);
    EXPECT_EQ(editor.model().highlights, before);
    editor.deleteControls(1);
    ASSERT_EQ(editor.highlightBoxCount(), 2);
    // The boxes left after the delete must sit in the frames of their new indexes, with no gap
    // where the deleted one was.
    EXPECT_EQ(editor.highlightBox(0)->geometry(), GXCustomShaderController::highlightBoxFrame(0));
    EXPECT_EQ(editor.highlightBox(1)->geometry(), GXCustomShaderController::highlightBoxFrame(1));
    EXPECT_EQ(editor.model().highlights.at(1), second);
    editor.upButton(1);
    EXPECT_EQ(editor.model().highlights.at(0), second);
    editor.close(0);
}

TEST_F(GXCustomShaderControllerTest, AnEmptyFolderMakesCustom001AndTabsResizeOnce)
{
    GXCustomShaderController editor;
    // Starts at a value the dialog is not expected to report, so a callback that never runs shows
    // up as -1.
    int code = -1;
    QString result;
    editor.showDialogWithDelegate(nullptr,
                                  [&](int c, const QString& path) {
                                      code = c;
                                      result = path;
                                  },
                                  QString());
    // The file is there as soon as the dialog opens, before anything is saved by hand.
    EXPECT_EQ(customBalls(), QStringList{QStringLiteral("Custom 001.xml")});
    EXPECT_EQ(editor.model().countPoints(), 0);
    EXPECT_TRUE(editor.model().highlightsOn);

    const int wide = editor.width();
    editor.changeTabView(1);
    const int narrow = editor.width();
    EXPECT_LT(narrow, wide);
    // Choosing the tab already shown must not resize again; a width changed by a fixed step at
    // each call would shrink twice here and grow twice below.
    editor.changeTabView(1);
    EXPECT_EQ(editor.width(), narrow);
    editor.changeTabView(0);
    editor.changeTabView(0);
    EXPECT_EQ(editor.width(), wide);

    // Closing with the apply tag hands the delegate code 1 and the path of the selected ball.
    editor.close(GXCustomShaderController::applyTag);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(QFileInfo(result).fileName(), QStringLiteral("Custom 001.xml"));
}

TEST_F(GXCustomShaderControllerTest, RenamingTakesReturnTabAndEscapeAndRefusesNonPlainNames)
{
    GXCustomShaderController editor;
    editor.showDialogWithDelegate(nullptr, {}, QString());
    // A child widget counts as visible only when its window is shown, and the checks below rest on
    // field->isVisible().
    editor.show();
    QLineEdit* field = editor.renameField();

    struct Case
    {
        const char* typed;
        Qt::Key key;
        const char* expected; // the ball's file afterwards
        bool stillOpen;
    };
    // The rows run in order on one ball, each starting from the file name the row before left:
    // Green, then Blue, which Escape and the three refused names must keep.
    const Case cases[] = {
        {"Green", Qt::Key_Return, "Green.xml", false},
        {"Blue", Qt::Key_Tab, "Blue.xml", false},
        {"Never", Qt::Key_Escape, "Blue.xml", false},
        {"../Out", Qt::Key_Return, "Blue.xml", true},
        {".hidden", Qt::Key_Return, "Blue.xml", true},
        {"", Qt::Key_Return, "Blue.xml", true},
    };
    for (const Case& c : cases) {
        // A refused name leaves the field open, so the rows after "../Out" type into the same
        // field and do not start a new renaming.
        if (!field->isVisible())
            editor.startRenamingBall();
        ASSERT_TRUE(field->isVisible()) << c.typed;
        field->setText(QString::fromLatin1(c.typed));
        QTest::keyClick(field, c.key);
        // Comparing the whole list also proves that renaming moved the file and left no second one
        // under the old name.
        EXPECT_EQ(customBalls(), QStringList{QString::fromLatin1(c.expected)}) << c.typed;
        EXPECT_EQ(field->isVisible(), c.stillOpen) << c.typed;
    }
    editor.cancelBallRenaming();
    EXPECT_FALSE(field->isVisible());
    editor.close(0);
}

TEST_F(GXCustomShaderControllerTest, DraggingAHighlightWhileTheGroupIsOffTurnsOnlyItOn)
{
    GXCustomShaderController editor;
    editor.showDialogWithDelegate(nullptr, {}, QString());
    editor.show();
    customShaderEditorTwoHighlights(editor);
    editor.desabledAllMiniSpecular(false);
    EXPECT_FALSE(editor.addHighlightButton()->isEnabled());
    EXPECT_FALSE(editor.model().highlightsOn);

    GXShaderView* preview = editor.shaderView();
    const std::vector<QPointF> points = preview->markerPoints();
    // Two highlights give three markers, so a highlight's marker index is its own index plus one;
    // the markers are there even with the group off.
    ASSERT_EQ(points.size(), 3u);
    // The first highlight's marker, dragged towards the top.
    const QPoint from = points.at(1).toPoint();
    QTest::mousePress(preview, Qt::LeftButton, {}, from);
    // keepNumber() counts highlights, not markers: marker 1 is highlight 0. It goes back to
    // noLight on release.
    EXPECT_EQ(preview->keepNumber(), 0);
    // A move is caused by no button, so the left button appears only in the held-buttons state.
    // sendEvent() delivers at once, so the drag is handled before the release.
    QMouseEvent move(QEvent::MouseMove, QPointF(128, 40), preview->mapToGlobal(QPointF(128, 40)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(preview, &move);
    QTest::mouseRelease(preview, Qt::LeftButton, {}, QPoint(128, 40));
    EXPECT_EQ(preview->keepNumber(), GXShaderLightPoints::noLight);

    EXPECT_TRUE(editor.model().highlightsOn);
    EXPECT_TRUE(editor.model().isVisibleForNum(0));
    EXPECT_FALSE(editor.model().isVisibleForNum(1));
    // The drag sets highlightsOn, but the add button stays disabled until the whole group is
    // switched on below.
    EXPECT_FALSE(editor.addHighlightButton()->isEnabled());
    EXPECT_TRUE(editor.highlightsCheckBox()->isChecked());
    // Up from the centre: azimuth 0 (no rotation), elevation from cos e = 88 / 128.
    const QVariantMap moved = editor.model().highlights.at(0).toMap();
    EXPECT_NEAR(moved.value(QStringLiteral("azimuth")).toDouble(), 0.0, 1e-4);
    // The drop at y = 40 is 128 - 40 = 88 above the centre on a radius of 128, so the elevation is
    // acos(0.6875), about 0.813 radians.
    EXPECT_NEAR(moved.value(QStringLiteral("elevation")).toDouble(), std::acos(88.0 / 128.0), 1e-3);

    // The group switched on again turns every highlight on.
    editor.desabledAllMiniSpecular(true);
    EXPECT_TRUE(editor.addHighlightButton()->isEnabled());
    EXPECT_TRUE(editor.model().isVisibleForNum(1));
    // The box's own switch must follow the model, not just the model's flag.
    EXPECT_TRUE(editor.highlightBox(1)->findChild<QCheckBox*>(QStringLiteral("switchButton"))->isChecked());
    editor.close(0);
}

TEST_F(GXCustomShaderControllerTest, AHighlightStoredOffShowsOffAndTheSampleTextIsLit)
{
    GXCustomShaderController editor;
    editor.showDialogWithDelegate(nullptr, {}, QString());
    customShaderEditorTwoHighlights(editor);
    // Writes the ball to its file, from which the second editor below reads the switched-off
    // state.
    editor.saveBall();
    editor.close(0);

    GXCustomShaderController again;
    again.showDialogWithDelegate(nullptr, {}, QStringLiteral("Custom 001.xml"));
    ASSERT_EQ(again.highlightBoxCount(), 2);
    EXPECT_TRUE(again.highlightBox(0)->findChild<QCheckBox*>(QStringLiteral("switchButton"))->isChecked());
    EXPECT_FALSE(again.highlightBox(1)->findChild<QCheckBox*>(QStringLiteral("switchButton"))->isChecked());

    // The sample: the text's letters lit with the ball, clear around them.
    const CIImage sample = again.drawingText();
    ASSERT_FALSE(sample.isEmpty());
    // Rendered over the image's own extent, so pixel (0, 0) is a corner of the sample and must be
    // fully clear.
    const QImage pixels = CIContext().createImage(sample, sample.extent());
    ASSERT_FALSE(pixels.isNull());
    int lit = 0;
    // Every second pixel in both directions is looked at, one in four, so 500 hits stand for
    // roughly 2000 nearly opaque pixels.
    for (int y = 0; y < pixels.height(); y += 2)
        for (int x = 0; x < pixels.width(); x += 2)
            if (qAlpha(pixels.pixel(x, y)) > 200)
                ++lit;
    EXPECT_GT(lit, 500);
    EXPECT_EQ(qAlpha(pixels.pixel(0, 0)), 0);
    again.close(0);
}

TEST_F(GXCustomShaderControllerTest, HelpOpensTheShippedPageAndCtrlDoubleClickRevealsTheFolder)
{
    GXCustomShaderController editor;
    QList<QUrl> opened;
    // Collects the addresses in a list, so the test can check how many were opened and where they
    // point.
    editor.setUrlOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    editor.showDialogWithDelegate(nullptr, {}, QString());
    editor.help();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.at(0).isLocalFile());
    EXPECT_TRUE(opened.at(0).toLocalFile().endsWith(QLatin1String("Help/material_editor.html")));
    EXPECT_TRUE(QFileInfo::exists(opened.at(0).toLocalFile()));

    // Without Ctrl a double click opens nothing, so the count stays at the one help page.
    editor.doubleClick(0, Qt::NoModifier);
    EXPECT_EQ(opened.size(), 1);
    editor.doubleClick(0, Qt::ControlModifier);
    ASSERT_EQ(opened.size(), 2);
    // Canonical paths make the comparison independent of symbolic links and of how the folder's
    // path is spelled.
    EXPECT_EQ(QFileInfo(opened.at(1).toLocalFile()).canonicalFilePath(), QFileInfo(customFolder()).canonicalFilePath());
    editor.close(0);
}

TEST_F(GXCustomShaderControllerTest, ClicksSwitchBallsAndTheTitleClickedAgainRenames)
{
    GXCustomShaderController editor;
    editor.showDialogWithDelegate(nullptr, {}, QString());
    editor.show();
    editor.addNewBall();
    // The inner parentheses keep the comma between the two names from splitting the macro's
    // arguments.
    ASSERT_EQ(customBalls(), (QStringList{QStringLiteral("Custom 001.xml"), QStringLiteral("Custom 002.xml")}));
    GXShaderMatrixView* list = editor.matrixView();
    // Ball A (the first) gets a new colour; switching to B writes it.
    editor.selectMatrixBall(0, false);
    // Changed in the model only, with no saveBall(), so the file can get the colour only through
    // the switch.
    editor.model().colorBall = QColor(10, 20, 200);
    const QRect second = list->cellFrame(1);
    // Aimed 10 pixels above the cell's centre, away from the title, as this click should only
    // select the ball.
    QTest::mouseClick(list, Qt::LeftButton, {}, second.center() - QPoint(0, 10));
    EXPECT_EQ(editor.library().list().selectedCell(), 1);
    // A separate model reads the file, so the check sees what was written and not what the editor
    // holds in memory.
    GXCustomShaderModel written;
    ASSERT_TRUE(written.openXMLFile(QDir(customFolder()).filePath(QStringLiteral("Custom 001.xml"))));
    EXPECT_EQ(written.colorBall.blue(), 200);
    // Its title clicked again opens the rename field.
    QTest::mouseClick(list, Qt::LeftButton, {}, GXShaderMatrixView::rectTitleByFrame(second).center());
    EXPECT_TRUE(editor.renameField()->isVisible());
    editor.cancelBallRenaming();
    editor.close(0);
}
