#pragma once

#include <QComboBox>
#include <QPointer>
#include <QVariant>

// The application's pop-up button: always 25 points high, placed after a
// label on request, carrying a represented object for its owner; drawn by
// the desktop's style or the flat skin, chosen once when it is made.
class GXPopUpButton : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(int value READ currentIndex WRITE setCurrentIndex NOTIFY valueChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    // The tag (ControlAdditions::TagRole) of the chosen item, -1 for none;
    // setting a tag no item carries leaves no item chosen.
    Q_PROPERTY(int selectedTag READ selectedTag WRITE setSelectedTag NOTIFY selectedTagChanged)

public:
    enum class CellClass { Native, Skinned };
    static constexpr int popUpHeight = 25;
    // The skin draws the title this far right of the left edge.
    static constexpr int kSkinTitleInset = 8;
    // An item's picture name: the skin shows its "_inv" variant where one exists.
    static constexpr int ImageNameRole = Qt::UserRole + 2;

    static CellClass cellClass();

    explicit GXPopUpButton(QWidget* parent = nullptr);

    bool isNativeCell() const { return m_native; }

    bool fixedSize() const { return m_fixedSize; }
    void setFixedSize(bool fixed) { m_fixedSize = fixed; }
    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant& object) { m_representedObject = object; }
    QWidget* leftAnchorView() const { return m_leftAnchorView; }
    void setLeftAnchorView(QWidget* view) { m_leftAnchorView = view; }

    int selectedTag() const;
    void setSelectedTag(int tag);

    // Adds an item showing the bundle picture `imageName`.
    void addItemWithImage(const QString& imageName, const QString& title);

    // Localises and fits the anchor, starts 8 points right of it; the width
    // shrinks by the move unless fixedSize.
    void fitAnchoredSize();
    // Sets the frame again (25 points high).
    void fixFrame();

    // The room a button of the given width gives the chosen item's picture
    // and title, by the drawing in use.
    int titleRoom(int width) const;

    // Wide enough for every item to show whole.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void valueChanged(int index);
    void enabledChanged(bool enabled);
    void selectedTagChanged(int tag);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int widthFittingItems() const;

    bool m_native = true;
    // The width fitting every item, kept with what it was measured for:
    // layouts ask for it many times while the items rarely change.
    mutable int m_fittingWidth = -1;
    mutable size_t m_fittingKey = 0;
    bool m_fixedSize = false;
    bool m_pressed = false;
    QVariant m_representedObject;
    QPointer<QWidget> m_leftAnchorView;
};
