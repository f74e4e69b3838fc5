/*
 * Checks the caption label and the input field that can be tied to it. The label's text, width and
 * focus rules come first, then the field's colours, its bindings to a model object, its place
 * beside a label and its handling of typed numbers. No window is shown: the tests call setters,
 * let the model's signals carry changes, and emit editingFinished by hand where a user would leave
 * the field.
 */
#include "Sources/Controls/GXTextField.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace ControlTest;

namespace {

// An object to bind to: bindings name its properties by string and follow the notify signals. The
// setters emit on each call, even for an equal value. Q_OBJECT in a source file needs the moc
// include at the end.
class Model : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
public:
    bool active() const { return m_active; }
    void setActive(bool a) { m_active = a; emit activeChanged(); }
    QString name() const { return m_name; }
    void setName(const QString& n) { m_name = n; emit nameChanged(); }
signals:
    void activeChanged();
    void nameChanged();
private:
    bool m_active = true;
    QString m_name = "first";
};

} // namespace

TEST(GXUITextField, LabelsKeepOneColon)
{
    struct Case { QString text; bool colonSuffix; QString shown; };
    const Case cases[] = {
        {"Depth:", false, "Depth:"},
        {"Depth", false, "Depth"},
        {"Depth", true, "Depth:"},
        {"Depth:", true, "Depth:"},
        {"Light: angle:", false, "Light:"}, // cut at the first colon
        {"", true, ":"},
    };
    for (const Case& c : cases) {
        GXUITextField label;
        // Set before the label, so the suffix rule is already in force when the text is formed.
        label.setColonSuffix(c.colonSuffix);
        label.setLabel(c.text);
        EXPECT_EQ(label.text(), c.shown) << c.text.toStdString();
    }
}

TEST(GXUITextField, OnlyALeftAlignedLabelFitsItsText)
{
    for (Qt::Alignment alignment : {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight}) {
        GXUITextField label;
        // 300 is far wider than the word needs, so a fitted label is easy to tell from one that
        // kept its width.
        label.setGeometry(0, 0, 300, 20);
        label.setAlignment(alignment);
        label.setLabel("Size");
        if (alignment == Qt::AlignLeft)
            EXPECT_LT(label.width(), 100);
        else
            EXPECT_EQ(label.width(), 300);
    }
}

TEST(GXUITextField, IsNeitherEditableNorFocusable)
{
    GXUITextField label("Size", nullptr);
    EXPECT_TRUE(label.isReadOnly());
    EXPECT_EQ(label.focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(label.hasFrame());
}

TEST(GXTextField, ANamedColourWinsOverTheAlternateColour)
{
    GXTextField field;
    EXPECT_EQ(field.textColor(), ColorAdditions::sharpTextColor());
    field.setUseAlternateTextColor(true);
    EXPECT_EQ(field.textColor(), ColorAdditions::sharpAlternateTextColor());
    // The alternate flag is still on here, so this checks precedence and not just the name lookup.
    field.setColorName("accentColor");
    EXPECT_EQ(field.textColor(), ColorAdditions::accentColor());
}

TEST(GXTextField, OnlyTheEnabledBindingReachesTheTitleObject)
{
    Model model;
    GXUITextField caption("Name", nullptr);
    GXTextField field;
    field.setTitleObject(&caption);
    field.bind("value", &model, "name");
    // Binding takes over the current value at once; the model has emitted nothing yet.
    EXPECT_EQ(field.text(), "first");
    EXPECT_EQ(caption.text(), "Name");
    field.bind("enabled", &model, "active");
    // The activeChanged signal reaches the field through the binding, and the caption follows
    // through the title object.
    model.setActive(false);
    EXPECT_FALSE(field.isEnabled());
    EXPECT_FALSE(caption.isEnabled());
}

TEST(GXTextField, AnchoringThirtyPointsRightMakesItThirtyNarrower)
{
    QWidget parent;
    GXUITextField label("Width", &parent);
    label.setGeometry(0, 0, 52, 20); // ends at 52: the field goes to 60
    GXTextField field(&parent);
    field.setGeometry(30, 0, 100, 22);
    field.setLeftAnchorTextField(&label);
    // The right edge stays at 30 + 100 = 130. The left edge moves from 30 to 52 + 8 = 60, which
    // leaves a width of 130 - 60 = 70.
    field.fitAnchoredSize();
    EXPECT_EQ(field.geometry(), QRect(60, 0, 70, 22));
    EXPECT_EQ(label.width(), 52); // the anchor is not refitted
    EXPECT_EQ(field.accessibleName(), "Width");
}

TEST(GXTextField, NumberFieldsWriteFiniteNumbersWhenEditingEnds)
{
    // The default locale is shared by the whole process, so it is saved here and put back at the
    // end. The checks are EXPECT, not ASSERT, so a failure cannot skip that step.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    GXTextField field;
    field.setNumeric(true, 2);
    // Set before the counter is connected, so it does not count as a change.
    field.setValue(1.5);
    EXPECT_EQ(field.text(), "1,5");
    int changes = 0;
    QObject::connect(&field, &GXTextField::valueChanged, [&] { ++changes; });
    // The rows run in order on one field and the change count adds up. After "2,25" is accepted,
    // the next three rows leave value and count alone and restore the shown text; "3" makes it
    // two.
    struct Case { QString typed; double value; int changes; QString shown; };
    const Case cases[] = {
        {"2,25", 2.25, 1, "2,25"},
        {"abc", 2.25, 1, "2,25"},
        {"inf", 2.25, 1, "2,25"},
        {"nan", 2.25, 1, "2,25"},
        {"3", 3.0, 2, "3"},
    };
    for (const Case& c : cases) {
        field.setText(c.typed);
        // setText does not emit this signal by itself.
        emit field.editingFinished();
        EXPECT_DOUBLE_EQ(field.value().toDouble(), c.value) << c.typed.toStdString();
        EXPECT_EQ(changes, c.changes) << c.typed.toStdString();
        EXPECT_EQ(field.text(), c.shown);
    }
    QLocale::setDefault(before);
}

TEST(GXTextField, SelectedFieldsDrawTheirTextWhite)
{
    GXTextField field;
    field.setSelected(true);
    EXPECT_EQ(field.drawingColor(), QColor(Qt::white));
    field.setEnabled(false);
    // QColor keeps alpha as an integer, so half opacity is only close to 0.5.
    EXPECT_NEAR(field.drawingColor().alphaF(), 0.5, 0.01);
}

#include "GXTextFieldTest.moc"
