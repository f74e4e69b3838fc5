// The custom ball editor's dialog: its list, renaming keys, tabs, highlight
// boxes, light-point drags, sample text, help and reveal, in a workspace of
// its own.
#include "Sources/Window/Shading/GXCustomShaderController.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/Foundation/PropertyList.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXSharpImageView.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXStepper.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Shading/GXShaderCalculator.h"
#include "Sources/Core3/Shading/GXShaderLightPoints.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Gives the tests a view of the custom ball folder on disk. The file names are read afresh on each
// call and sorted by name, so the checks see what was really written and not what the dialog's
// list holds in memory.
class GXCustomShaderControllerTest : public WindowRoadTest
{
protected:
    QString customFolder() const { return GXPreferencesController::folderCustomShaders(); }
    QStringList customBalls() const
    {
        return QDir(customFolder()).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    }
};

// Two highlights on, the second switched off.
void customShaderEditorTwoHighlights(GXCustomShaderController& editor)
{
    // Each call appends one highlight, so the list must be empty beforehand for indexes 0 and 1 to
    // be these two.
    editor.addControls();
    editor.addControls();
    // Apart on the ball: one to the right, one to the left.
    for (int i : {0, 1}) {
        // toMap() returns a copy, so the changed entry has to be stored back into the list;
        // editing the copy alone would leave the model as it was.
        QVariantMap entry = editor.model().highlights.at(i).toMap();
        entry.insert(QStringLiteral("azimuth"), i == 0 ? 1.5 : -1.5);
        entry.insert(QStringLiteral("elevation"), 0.5);
        editor.model().highlights[i] = entry;
    }
    // The model was edited behind the controls' back, so its values are pushed into them before
    // the second highlight is switched off. Passing false switches off, in spite of the method's
    // name.
    editor.fromValuesToControls();
    editor.desableControls(1, false);
}

} // namespace

// Checks the frame formula on its own first, then that the live boxes and the model's list stay in
// step through moves and a delete.
TEST_F(GXCustomShaderControllerTest, HighlightBoxesStackFromTheTopThreePointsApart)
{
    struct Row
    {
        int index;
        int top;
    };
    // Each box is 73 high and followed by a gap of 3, so a top is 76 times the index: index 5
    // gives 380.
    for (const Row& row : {Row{0, 0}, Row{1, 76}, Row{2, 152}, Row{5, 380}}) {
        const QRect frame = GXCustomShaderController::highlightBoxFrame(row.index);
        EXPECT_EQ(frame.top(), row.top) << row.index;
        EXPECT_EQ(frame.size(), QSize(334, 73));
    }
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height. Box 0
    // ends at 72, so the gap is 76 - 72 - 1 = 3.
    EXPECT_EQ(GXCustomShaderController::highlightBoxFrame(1).top() - GXCustomShaderController::highlightBoxFrame(0).bottom() - 1, 3);

    GXCustomShaderController editor;
    editor.showDialogWithDelegate(nullptr, {}, QString());
    for (int i = 0; i < 3; ++i)
        editor.addControls();
    ASSERT_EQ(editor.highlightBoxCount(), 3);
    // This entry starts at index 2, slides to index 1 when the middle highlight is deleted, and
    // reaches index 0 by the last move up.
    const QVariant second = editor.model().highlights.at(2);
    // Moving the top one up changes nothing; a delete packs the boxes.
    const QVariantList before = editor.model().highlights;
    editor.upButton(0);
    EXPECT_EQ(editor.model().highlights, before);
    // The lower end is guarded like the upper one: the last highlight has nothing below it to
    // change places with.
    editor.downButton(2);
    EXPECT_EQ(editor.model().highlights, before);
    editor.deleteControls(1);
    ASSERT_EQ(editor.highlightBoxCount(), 2);
    // After the delete the remaining boxes must take the frames of indexes 0 and 1, with no hole
    // where the removed box stood.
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
    // Starts at a value that the dialog is not expected to report, so the later check for 1 also
    // proves that the callback ran. The callback writes to these locals by reference, so they have
    // to live until the dialog is closed.
    int code = -1;
    QString result;
    editor.showDialogWithDelegate(nullptr,
                                  [&](int c, const QString& path) {
                                      code = c;
                                      result = path;
                                  },
                                  QString());
    // Opening with an empty folder writes a first ball at once, before anything is edited, and
    // that ball starts without highlights but with their group switched on.
    EXPECT_EQ(customBalls(), QStringList{QStringLiteral("Custom 001.xml")});
    EXPECT_EQ(editor.model().countPoints(), 0);
    EXPECT_TRUE(editor.model().highlightsOn);

    const int wide = editor.width();
    editor.changeTabView(1);
    const int narrow = editor.width();
    EXPECT_LT(narrow, wide);
    // Choosing the tab that is already showing must not resize again; if the width change were
    // applied on each call, the dialog would shrink a second time here and grow a second time
    // further down.
    editor.changeTabView(1);
    EXPECT_EQ(editor.width(), narrow);
    editor.changeTabView(0);
    editor.changeTabView(0);
    EXPECT_EQ(editor.width(), wide);

    editor.close(GXCustomShaderController::applyTag);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(QFileInfo(result).fileName(), QStringLiteral("Custom 001.xml"));
}

// A new ball given another colour shows that colour in the ball list once it
// is kept (the list shows the file's preview, written at the save points),
// and its file's preview, which the shading browser shows, has it.
TEST_F(GXCustomShaderControllerTest, ANewBallsThumbnailsTakeItsNewColour)
{
    // The colour goes in through two wells as a user would pick it, and the result is then read
    // from two places: the preview stored with the ball's file and the list as it is painted.
    GXCustomShaderController editor;
    QString saved;
    editor.showDialogWithDelegate(nullptr, [&](int, const QString& path) { saved = path; }, QString());
    const QString path = QDir(customFolder()).filePath(QStringLiteral("Custom 001.xml"));
    ASSERT_TRUE(QFileInfo::exists(path));
    // Averages red minus blue over the nearly opaque pixels. The clear area around the ball is
    // left out because it would pull the mean down, and a picture without opaque pixels gives 0,
    // which fails the check. A flat fill of the picked colour would give 230 - 20 = 210, so a
    // limit of 60 leaves room for shading.
    const auto meanRedMinusBlue = [](const QImage& picture) {
        const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
        double sum = 0;
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() < 200)
                    continue;
                sum += c.red() - c.blue();
                ++count;
            }
        return count ? sum / count : 0.0;
    };
    const QList<GXColorWell*> wells = editor.mainColorWells();
    // The click makes the well active before the panel's colour is handed to it, and it is let go
    // before the next well takes its turn.
    QTest::mouseClick(wells.at(0), Qt::LeftButton);
    wells.at(0)->colorChangedByPanel(QColor(230, 20, 20));
    wells.at(0)->deactivate();
    QTest::mouseClick(wells.at(1), Qt::LeftButton);
    wells.at(1)->colorChangedByPanel(QColor(230, 20, 20));
    wells.at(1)->deactivate();
    // Counts strongly red pixels in the painted list. Red has to exceed both other channels by
    // more than 100, so white, grey and black pixels, where the difference is 0, do not count.
    const auto redInList = [&editor] {
        const QImage shown = editor.matrixView()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        int red = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                red += c.red() - c.blue() > 100 && c.red() - c.green() > 100;
            }
        return red;
    };
    // Closing with the apply tag has to come before both measurements, since the preview is
    // written at the save points. The editor object itself lives on, so its list can still be
    // grabbed afterwards.
    editor.close(GXCustomShaderController::applyTag);
    const QImage stored = GXShaderCalculator::sharedShaderCalculator().getMiniImageForXmlFile(path).toQImage();
    EXPECT_GT(meanRedMinusBlue(stored), 60);
    EXPECT_GT(redInList(), 100);
}

// The rows build on each other, because they rename the same single ball: the Escape row expects
// Blue.xml since the row before it left that name. Their order therefore matters.
TEST_F(GXCustomShaderControllerTest, RenamingTakesReturnTabAndEscapeAndRefusesNonPlainNames)
{
    GXCustomShaderController editor;
    editor.showDialogWithDelegate(nullptr, {}, QString());
    // isVisible() is true for a child widget only while its parents are shown, so the field could
    // not be tested in a hidden dialog.
    editor.show();
    QLineEdit* field = editor.renameField();

    struct Case
    {
        const char* typed;
        Qt::Key key;
        const char* expected; // the ball's file afterwards
        bool stillOpen;
    };
    const Case cases[] = {
        {"Green", Qt::Key_Return, "Green.xml", false},
        {"Blue", Qt::Key_Tab, "Blue.xml", false},
        {"Never", Qt::Key_Escape, "Blue.xml", false},
        {"../Out", Qt::Key_Return, "Blue.xml", true},
        {".hidden", Qt::Key_Return, "Blue.xml", true},
        {"", Qt::Key_Return, "Blue.xml", true},
    };
    for (const Case& c : cases) {
        // A refused name leaves the field open, and the next row then types into that open field
        // instead of starting anew.
        if (!field->isVisible())
            editor.startRenamingBall();
        ASSERT_TRUE(field->isVisible()) << c.typed;
        // setText replaces the whole content, so a refused name from the row before does not mix
        // with the new one.
        field->setText(QString::fromLatin1(c.typed));
        QTest::keyClick(field, c.key);
        EXPECT_EQ(customBalls(), QStringList{QString::fromLatin1(c.expected)}) << c.typed;
        EXPECT_EQ(field->isVisible(), c.stillOpen) << c.typed;
    }
    // The last row was refused, so the field is still open here and has to be cancelled.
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
    // Switching the group off also disables the button for adding highlights. The second highlight
    // was already off on its own account.
    editor.desabledAllMiniSpecular(false);
    EXPECT_FALSE(editor.addHighlightButton()->isEnabled());
    EXPECT_FALSE(editor.model().highlightsOn);

    GXShaderView* preview = editor.shaderView();
    const std::vector<QPointF> points = preview->markerPoints();
    // Two highlights give three marker points: index 0 is not one of them, and the first
    // highlight's marker is at index 1. keepNumber() counts differently and reports that same
    // highlight as 0.
    ASSERT_EQ(points.size(), 3u);
    // The first highlight's marker, dragged towards the top.
    const QPoint from = points.at(1).toPoint();
    QTest::mousePress(preview, Qt::LeftButton, {}, from);
    EXPECT_EQ(preview->keepNumber(), 0);
    // The move is built by hand so that it carries the left button as held. By Qt's convention the
    // button that caused a move is NoButton, and the held state is what marks it as a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(128, 40), preview->mapToGlobal(QPointF(128, 40)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(preview, &move);
    // The release lands on the same point as the move, so it adds no displacement of its own.
    QTest::mouseRelease(preview, Qt::LeftButton, {}, QPoint(128, 40));
    EXPECT_EQ(preview->keepNumber(), GXShaderLightPoints::noLight);

    // Dragging a light brings back the group and the dragged highlight. The other highlight stays
    // off, and the add button stays disabled until the group itself is switched on below.
    EXPECT_TRUE(editor.model().highlightsOn);
    EXPECT_TRUE(editor.model().isVisibleForNum(0));
    EXPECT_FALSE(editor.model().isVisibleForNum(1));
    EXPECT_FALSE(editor.addHighlightButton()->isEnabled());
    EXPECT_TRUE(editor.highlightsCheckBox()->isChecked());
    // Up from the centre: azimuth 0 (no rotation), elevation from cos e = 88 / 128.
    const QVariantMap moved = editor.model().highlights.at(0).toMap();
    // The helper placed this highlight at azimuth 1.5 and elevation 0.5, so neither expected value
    // can be left over from before the drag.
    EXPECT_NEAR(moved.value(QStringLiteral("azimuth")).toDouble(), 0.0, 1e-4);
    // The pointer ends 128 - 40 = 88 above the centre of a ball with radius 128, which gives an
    // elevation of about 0.813 radians.
    EXPECT_NEAR(moved.value(QStringLiteral("elevation")).toDouble(), std::acos(88.0 / 128.0), 1e-3);

    // The group switched on again turns every highlight on.
    editor.desabledAllMiniSpecular(true);
    EXPECT_TRUE(editor.addHighlightButton()->isEnabled());
    EXPECT_TRUE(editor.model().isVisibleForNum(1));
    EXPECT_TRUE(editor.highlightBox(1)->findChild<QCheckBox*>(QStringLiteral("switchButton"))->isChecked());
    editor.close(0);
}

TEST_F(GXCustomShaderControllerTest, AHighlightStoredOffShowsOffAndTheSampleTextIsLit)
{
    GXCustomShaderController editor;
    editor.showDialogWithDelegate(nullptr, {}, QString());
    customShaderEditorTwoHighlights(editor);
    // The ball is written explicitly here, so the second dialog has the highlights' states on disk
    // to read.
    editor.saveBall();
    editor.close(0);

    // A second editor object opens the ball by its file name, so the states it shows can come from
    // the stored file and not from the first editor's memory.
    GXCustomShaderController again;
    again.showDialogWithDelegate(nullptr, {}, QStringLiteral("Custom 001.xml"));
    ASSERT_EQ(again.highlightBoxCount(), 2);
    EXPECT_TRUE(again.highlightBox(0)->findChild<QCheckBox*>(QStringLiteral("switchButton"))->isChecked());
    EXPECT_FALSE(again.highlightBox(1)->findChild<QCheckBox*>(QStringLiteral("switchButton"))->isChecked());

    // The sample: the text's letters lit with the ball, clear around them.
    const CIImage sample = again.drawingText();
    ASSERT_FALSE(sample.isEmpty());
    const QImage pixels = CIContext().createImage(sample, sample.extent());
    ASSERT_FALSE(pixels.isNull());
    // Looks at every second pixel in both directions, a quarter of the picture, so more than 500
    // hits mean roughly 2000 opaque pixels. The clear corner then rules out a sample that is
    // simply filled.
    int lit = 0;
    for (int y = 0; y < pixels.height(); y += 2)
        for (int x = 0; x < pixels.width(); x += 2)
            if (qAlpha(pixels.pixel(x, y)) > 200)
                ++lit;
    EXPECT_GT(lit, 500);
    EXPECT_EQ(qAlpha(pixels.pixel(0, 0)), 0);

    // The sample's Radius slider moved by the user lights the letters anew.
    auto* radius = again.findChild<GXSlider*>(QStringLiteral("radiusHFFMSlider"));
    ASSERT_NE(radius, nullptr);
    const double before = radius->doubleValue();
    // A key press sends the change through the slider's own input handling, as a user's move does,
    // instead of setting the value from code.
    QTest::keyClick(radius, Qt::Key_PageUp);
    EXPECT_GT(radius->doubleValue(), before);
    // The new sample is rendered over the first one's extent, so both images have the same size
    // and the inequality has to come from the pixels.
    const QImage relit = CIContext().createImage(again.drawingText(), sample.extent());
    EXPECT_NE(relit, pixels);
    again.close(0);
}

TEST_F(GXCustomShaderControllerTest, HelpOpensTheShippedPageAndCtrlDoubleClickRevealsTheFolder)
{
    GXCustomShaderController editor;
    QList<QUrl> opened;
    // Must be set before help() is called, so that addresses are recorded here and no browser or
    // file manager starts. Returning true reports success, which is why the message box for a page
    // that could not be shown must be absent.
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
    EXPECT_EQ(editor.findChild<QMessageBox*>(QStringLiteral("helpPageNotShown")), nullptr);

    // A double click without the modifier must not open anything, so the count stays at 1 until
    // the Ctrl variant adds the folder.
    editor.doubleClick(0, Qt::NoModifier);
    EXPECT_EQ(opened.size(), 1);
    editor.doubleClick(0, Qt::ControlModifier);
    ASSERT_EQ(opened.size(), 2);
    // Canonical paths are compared because one folder can be spelled differently, for example
    // through a symbolic link.
    EXPECT_EQ(QFileInfo(opened.at(1).toLocalFile()).canonicalFilePath(), QFileInfo(customFolder()).canonicalFilePath());
    editor.close(0);
}

TEST_F(GXCustomShaderControllerTest, ClicksSwitchBallsAndTheTitleClickedAgainRenames)
{
    GXCustomShaderController editor;
    editor.showDialogWithDelegate(nullptr, {}, QString());
    editor.show();
    // Opening on the empty folder already made Custom 001, so the ball added here gets the next
    // number.
    editor.addNewBall();
    ASSERT_EQ(customBalls(), (QStringList{QStringLiteral("Custom 001.xml"), QStringLiteral("Custom 002.xml")}));
    GXShaderMatrixView* list = editor.matrixView();
    // Ball A (the first) gets a new colour; switching to B writes it.
    editor.selectMatrixBall(0, false);
    // The model is changed directly and nothing is saved, so the new blue value can reach the file
    // only through the switch to the other ball.
    editor.model().colorBall = QColor(10, 20, 200);
    const QRect second = list->cellFrame(1);
    // The click lands ten pixels above the cell's centre to select the ball; the title rectangle
    // gets its own click later, because there a click on the selected ball opens renaming.
    QTest::mouseClick(list, Qt::LeftButton, {}, second.center() - QPoint(0, 10));
    EXPECT_EQ(editor.library().list().selectedCell(), 1);
    // Reads the file into a fresh model, which shows that the colour was written to disk and not
    // merely kept by the editor.
    GXCustomShaderModel written;
    ASSERT_TRUE(written.openXMLFile(QDir(customFolder()).filePath(QStringLiteral("Custom 001.xml"))));
    EXPECT_EQ(written.colorBall.blue(), 200);
    // Its title clicked again opens the rename field.
    QTest::mouseClick(list, Qt::LeftButton, {}, GXShaderMatrixView::rectTitleByFrame(second).center());
    EXPECT_TRUE(editor.renameField()->isVisible());
    editor.cancelBallRenaming();
    editor.close(0);
}

TEST_F(GXCustomShaderControllerTest, TheColourWellsFollowTheSharedPanelAndLetItGoOnOpening)
{
    GXCustomShaderController editor;
    const QList<GXColorWell*> wells = editor.mainColorWells();
    ASSERT_EQ(wells.size(), 3);
    // One well holds the colour panel before the dialog opens; opening must release it, so that a
    // pick left over from earlier cannot alter the ball that is being loaded.
    wells.at(2)->activate(true);
    ASSERT_TRUE(wells.at(2)->isActive());
    editor.showDialogWithDelegate(nullptr, {}, QString());
    for (GXColorWell* well : wells)
        EXPECT_FALSE(well->isActive());
    // The order of the wells is fixed: ball colour, diffuse colour, specular colour.
    EXPECT_EQ(wells.at(0)->color(), editor.model().colorBall);
    EXPECT_EQ(wells.at(1)->color(), editor.model().colorDiffuse);
    EXPECT_EQ(wells.at(2)->color(), editor.model().colorSpec);

    // Rendered with the same size and scale before and after the pick, so a difference can come
    // only from the ball's image.
    const QImage before = GXShaderView::renderBall(editor.ballImage(), 64, 1);
    QTest::mouseClick(wells.at(0), Qt::LeftButton);
    ASSERT_TRUE(wells.at(0)->isActive());
    wells.at(0)->colorChangedByPanel(QColor(255, 0, 0));
    EXPECT_EQ(editor.model().colorBall, QColor(255, 0, 0));
    EXPECT_NE(GXShaderView::renderBall(editor.ballImage(), 64, 1), before);

    // A highlight's well is the same kind of well; its pick reaches only its highlight.
    editor.addControls();
    editor.addControls();
    auto* second = editor.highlightBox(1)->findChild<GXColorWell*>(QStringLiteral("color"));
    ASSERT_NE(second, nullptr);
    QTest::mouseClick(second, Qt::LeftButton);
    // Activating a highlight's well takes the panel away from the ball colour's well, so there is
    // one receiver for a pick at a time.
    EXPECT_FALSE(wells.at(0)->isActive());
    second->colorChangedByPanel(QColor(0, 0, 255));
    EXPECT_EQ(editor.model().highlights.at(1).toMap().value(QStringLiteral("color")).value<QColor>(), QColor(0, 0, 255));
    // The first highlight still has white, the colour it was created with, which shows that the
    // pick did not spread.
    EXPECT_EQ(editor.model().highlights.at(0).toMap().value(QStringLiteral("color")).value<QColor>(), QColor(Qt::white));
    second->deactivate();
    editor.close(0);
}

// Compares the table of frames with both the static lookup and the real widgets, then goes on to
// the marking of boxes and to the rebuild that a box's own switch sets off.
TEST_F(GXCustomShaderControllerTest, HighlightBoxMembersStandOnTheirFrames)
{
    GXCustomShaderController editor;
    editor.showDialogWithDelegate(nullptr, {}, QString());
    editor.addControls();
    QWidget* box = editor.highlightBox(0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->size(), QSize(334, 73));
    // Frames y up in the box (the side buttons in the side strip); a member
    // of fixed height stands on its frame's bottom.
    struct Row
    {
        const char* key;
        QRect yUp;
    };
    const Row rows[] = {
        {"shineSlider", QRect(81, 42, 88, 19)},   {"shineTextField", QRect(175, 42, 38, 19)},
        {"color", QRect(270, 40, 37, 20)},        {"spotSlider", QRect(81, 13, 88, 19)},
        {"spotTextField", QRect(175, 12, 38, 19)}, {"borderTextField", QRect(270, 12, 25, 19)},
        {"borderStepper", QRect(296, 8, 13, 20)}, {"sideStrip", QRect(312, 1, 20, 71)},
        {"closeButton", QRect(2, 48, 17, 17)},    {"upButton", QRect(2, 23, 17, 17)},
        {"downButton", QRect(2, 5, 17, 17)},
    };
    for (const Row& row : rows) {
        const QString key = QString::fromLatin1(row.key);
        EXPECT_EQ(GXCustomShaderController::highlightBoxMemberFrame(key), QRectF(row.yUp)) << row.key;
        auto* member = box->findChild<QWidget*>(key);
        ASSERT_NE(member, nullptr) << row.key;
        // Each frame is relative to the member's own parent: the box for most members, but the
        // side strip, 71 high, for the three buttons.
        const int parentHeight = member->parentWidget()->height();
        EXPECT_EQ(member->x(), row.yUp.x()) << row.key;
        EXPECT_EQ(member->width(), row.yUp.width()) << row.key;
        // Turns Qt's y down geometry into the table's y up. The shine slider has its top at 73 -
        // 42 - 19 = 12, so its bottom() is 30 and 73 - 30 - 1 gives 42 again.
        EXPECT_EQ(parentHeight - member->geometry().bottom() - 1, row.yUp.y()) << row.key;
        // A widget whose minimum and maximum height are equal keeps its own height, so for it just
        // the bottom edge, x and width can be held to the table.
        if (member->minimumHeight() != member->maximumHeight()) {
            EXPECT_EQ(member->height(), row.yUp.height()) << row.key;
        }
    }
    // The switch's title shows whole, short of the slider beside it.
    auto* switchButton = box->findChild<QCheckBox*>(QStringLiteral("switchButton"));
    ASSERT_NE(switchButton, nullptr);
    EXPECT_GE(switchButton->width(), switchButton->sizeHint().width());
    // The slider beside it begins at x 81, so 80 is the last column the switch may use.
    EXPECT_LE(switchButton->geometry().right(), 80);
    EXPECT_EQ(switchButton->x(), 3);
    EXPECT_EQ(box->findChild<QWidget*>(QStringLiteral("sideStrip"))->height(), 71);
    EXPECT_EQ(box->findChild<QWidget*>(QStringLiteral("closeButton"))->parentWidget()->objectName(), QStringLiteral("sideStrip"));
    EXPECT_EQ(box->findChild<QWidget*>(QStringLiteral("borderStepper"))->height(), GXStepper::kHeight);
    // A highlight's data has an azimuth, but the box has no control for it; a key without a member
    // gives a null rectangle.
    EXPECT_TRUE(GXCustomShaderController::highlightBoxMemberFrame(QStringLiteral("azimuth")).isNull());

    // The box of the light being dragged is marked; an index outside the list clears the marks.
    editor.addControls();
    auto* first = qobject_cast<GXBackgroundView*>(editor.highlightBox(0));
    auto* second = qobject_cast<GXBackgroundView*>(editor.highlightBox(1));
    ASSERT_TRUE(first && second);
    editor.setHighlight(1);
    EXPECT_EQ(second->backgroundColor(), ColorAdditions::comboPanelHighlightColor());
    // An unmarked box carries an invalid colour, so marking one box and clearing the others can be
    // read from isValid().
    EXPECT_FALSE(first->backgroundColor().isValid());
    editor.setHighlight(-2);
    EXPECT_FALSE(second->backgroundColor().isValid());

    // A click on a box's own switch rebuilds the boxes under it.
    QTest::mouseClick(editor.highlightBox(0)->findChild<QCheckBox*>(QStringLiteral("switchButton")), Qt::LeftButton);
    // The rebuild leaves the old boxes to deferred deletion, which no running event loop carries
    // out here, so it is flushed by hand. Pointers taken before the click, such as box, first and
    // second, must not be used afterwards; the checks below fetch the boxes again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The switch state is stored in the highlight's map as a number, with 0 for off.
    EXPECT_EQ(editor.model().highlights.at(0).toMap().value(QStringLiteral("enabled")).toLongLong(), 0);
    EXPECT_FALSE(editor.highlightBox(0)->findChild<QCheckBox*>(QStringLiteral("switchButton"))->isChecked());
    EXPECT_FALSE(editor.highlightBox(0)->findChild<GXSlider*>(QStringLiteral("shineSlider"))->isEnabled());
    // The second highlight was not clicked, so the rebuild must bring its controls back enabled.
    EXPECT_TRUE(editor.highlightBox(1)->findChild<GXSlider*>(QStringLiteral("shineSlider"))->isEnabled());
    editor.close(0);
}

// Each of the three controls is moved in turn, and the model and the other controls must follow.
// The shine value runs from 7 by the slider to 12 by the field to 13 by the stepper.
TEST_F(GXCustomShaderControllerTest, SliderFieldAndStepperMoveTogether)
{
    GXCustomShaderController editor;
    editor.showDialogWithDelegate(nullptr, {}, QString());
    using Part = GXCustomShaderController::LightPartControls;
    // The pointers to members let one loop body read the matching value of the specular and of the
    // diffuse part from the same model.
    struct Row
    {
        const char* name;
        const Part& part;
        double GXCustomShaderModel::*shine;
        double GXCustomShaderModel::*border;
    };
    const Row rows[] = {
        {"specular", editor.specularControls(), &GXCustomShaderModel::specShine, &GXCustomShaderModel::specBorder},
        {"diffuse", editor.diffuseControls(), &GXCustomShaderModel::diffiseShine, &GXCustomShaderModel::diffuseBorder},
    };
    for (const Row& row : rows) {
        const Part& part = row.part;
        part.shineSlider->setDoubleValue(7);
        // The value is set from code, so the action signal is emitted by hand to stand for the
        // user's move.
        emit part.shineSlider->action();
        EXPECT_DOUBLE_EQ(editor.model().*row.shine, 7) << row.name;
        EXPECT_DOUBLE_EQ(part.shineField->value().toDouble(), 7) << row.name;
        EXPECT_DOUBLE_EQ(part.shineStepper->doubleValue(), 7) << row.name;

        // Selecting all first makes the typed digits replace the 7 that stands there; otherwise
        // they would be added to it. Return then commits the text.
        part.shineField->selectAll();
        QTest::keyClicks(part.shineField, QStringLiteral("12"));
        QTest::keyClick(part.shineField, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(editor.model().*row.shine, 12) << row.name;
        EXPECT_DOUBLE_EQ(part.shineSlider->doubleValue(), 12) << row.name;

        QTest::keyClick(part.shineStepper, Qt::Key_Up);
        EXPECT_DOUBLE_EQ(editor.model().*row.shine, 13) << row.name;
        EXPECT_DOUBLE_EQ(part.shineSlider->doubleValue(), 13) << row.name;

        // Sets a known starting point and pushes it into the controls, so that a single step of
        // the border stepper leads to exactly 0.1.
        editor.model().*row.border = 0;
        editor.fromValuesToControls();
        QTest::keyClick(part.borderStepper, Qt::Key_Up);
        EXPECT_NEAR(editor.model().*row.border, 0.1, 1e-9) << row.name;
        EXPECT_NEAR(part.borderField->value().toDouble(), 0.1, 1e-9) << row.name;
        // Border and spot end at 1 while shine goes up to 20, which matches the step of 0.1 for
        // the border and of 1 for the shine.
        EXPECT_DOUBLE_EQ(part.borderStepper->maxValue(), 1) << row.name;
        EXPECT_DOUBLE_EQ(part.spotSlider->maxValue(), 1) << row.name;
        EXPECT_DOUBLE_EQ(part.shineSlider->maxValue(), 20) << row.name;
    }

    // A highlight's box: its field moves its slider, its stepper its field.
    editor.addControls();
    // The boxes are made at run time, so their controls are found by object name instead of
    // through a ready set of references.
    QWidget* box = editor.highlightBox(0);
    auto* shineField = box->findChild<GXTextField*>(QStringLiteral("shineTextField"));
    shineField->selectAll();
    QTest::keyClicks(shineField, QStringLiteral("4"));
    QTest::keyClick(shineField, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(editor.model().highlights.at(0).toMap().value(QStringLiteral("shine")).toDouble(), 4);
    EXPECT_DOUBLE_EQ(box->findChild<GXSlider*>(QStringLiteral("shineSlider"))->doubleValue(), 4);
    QTest::keyClick(box->findChild<GXStepper*>(QStringLiteral("borderStepper")), Qt::Key_Up);
    // The border is not set beforehand: a new highlight starts at 0, so one step up gives 0.1.
    EXPECT_NEAR(editor.model().highlights.at(0).toMap().value(QStringLiteral("border")).toDouble(), 0.1, 1e-9);
    EXPECT_NEAR(box->findChild<GXTextField*>(QStringLiteral("borderTextField"))->value().toDouble(), 0.1, 1e-9);
    editor.close(0);
}

TEST_F(GXCustomShaderControllerTest, ThePictureWellTakesADroppedOrPastedPicture)
{
    GXCustomShaderController editor;
    editor.showDialogWithDelegate(nullptr, {}, QString());
    // Kept from before the changes, so that the ball can be reopened by its file name after
    // applying.
    const QString ball = editor.library().list().fullPath(editor.library().list().selectedCell());
    GXSharpImageView* well = editor.imageWell();
    ASSERT_NE(well, nullptr);
    EXPECT_TRUE(well->allowDragOperation());

    // The dropped picture is red and 40 by 30, the pasted one blue and 20 by 20, so size and
    // colour both tell which of them the model holds.
    QImage red(40, 30, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    QMimeData dropped;
    // The picture travels as PNG bytes under their MIME type, so the well has to decode them
    // instead of receiving a ready image object.
    dropped.setData(QStringLiteral("image/png"), png);
    // The drag is played by hand, so its enter event is sent first and has to be accepted, as Qt
    // requires before a drop is delivered.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(well, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(well, &drop);
    // The drop also switches the ball from its colours to the picture, without any separate choice
    // of mode.
    EXPECT_TRUE(editor.model().imageMode);
    ASSERT_FALSE(editor.model().picture.isNull());
    EXPECT_EQ(editor.model().picture.toQImage().size(), QSize(40, 30));
    EXPECT_EQ(editor.model().picture.toQImage().pixelColor(5, 5), QColor(255, 0, 0));
    EXPECT_FALSE(well->image().isNull());

    // Pasted: the clipboard's picture; text on the clipboard changes nothing.
    QImage blue(20, 20, QImage::Format_ARGB32);
    blue.fill(QColor(0, 0, 255));
    QGuiApplication::clipboard()->setImage(blue);
    // The standard paste sequence is used, so the keys follow the platform the test runs on.
    QTest::keySequence(well, QKeySequence::Paste);
    EXPECT_EQ(editor.model().picture.toQImage().size(), QSize(20, 20));
    EXPECT_EQ(editor.model().picture.toQImage().pixelColor(5, 5), QColor(0, 0, 255));
    QGuiApplication::clipboard()->setText(QStringLiteral("no picture"));
    QTest::keySequence(well, QKeySequence::Paste);
    // The size is still that of the blue picture, so text on the clipboard neither replaced nor
    // cleared it.
    EXPECT_EQ(editor.model().picture.toQImage().size(), QSize(20, 20));

    // Applying writes an image ball.
    editor.close(GXCustomShaderController::applyTag);
    GXCustomShaderController again;
    // A fresh editor reads the ball back, which proves that both the mode and the picture were
    // stored in its file.
    again.showDialogWithDelegate(nullptr, {}, QFileInfo(ball).fileName());
    EXPECT_TRUE(again.model().imageMode);
    EXPECT_FALSE(again.model().picture.isNull());
    again.close(0);
}
