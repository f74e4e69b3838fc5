#pragma once

#include "Platform/Foundation/Binding.h"

#include <QLineEdit>
#include <QPointer>

// The application's text field: theme colours chosen by name, a selected
// state drawn as an accent pill, a companion title object that follows the
// field's "enabled" binding, and placement after a label.
//
// "value" is the bound property. A number field (setNumeric) shows and reads
// numbers in the user's locale and announces a new value only when editing
// ends, and only a finite number: anything else puts the last value back.
class GXTextField : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool selected READ isSelected WRITE setSelected)

public:
    explicit GXTextField(QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    // Redisplays only when the state changes.
    void setSelected(bool selected);
    bool useAlternateTextColor() const { return m_useAlternateTextColor; }
    void setUseAlternateTextColor(bool use);
    bool colonSuffix() const { return m_colonSuffix; }
    void setColonSuffix(bool colon) { m_colonSuffix = colon; }
    QObject* titleObject() const { return m_titleObject; }
    void setTitleObject(QObject* object) { m_titleObject = object; }
    QWidget* leftAnchorTextField() const { return m_leftAnchor; }
    void setLeftAnchorTextField(QWidget* label) { m_leftAnchor = label; }
    QString colorName() const { return m_colorName; }
    void setColorName(const QString& name);

    // The named colour, else the alternate or the ordinary theme text colour.
    QColor textColor() const;
    // The colour the text is drawn in now (selection, disabled state).
    QColor drawingColor() const;

    // Numbers with up to `decimals` decimals, in the user's locale.
    void setNumeric(bool numeric, int decimals = 2);
    bool isNumeric() const { return m_numeric; }
    // A number field of fractions shown as whole percentages: 0.55 reads
    // "55%"; what is typed is read by its leading integer and kept within
    // 0 to 1 (GXPercentNumberFormatter).
    void setPercentFormat(bool percent);
    bool isPercentFormat() const { return m_percent; }
    QVariant value() const;
    void setValue(const QVariant& value);

    // Binds a property of the field; binding "enabled" binds the title
    // object's "enabled" to the same path as well.
    Binding* bind(const QByteArray& name, QObject* controller, const QString& keyPath,
                  const Binding::Options& options = {});

    // Localises the anchor's text and starts 8 points right of it, the right
    // edge kept; the anchor keeps its size.
    void fitAnchoredSize();

    // Completion pop-ups are not offered in these fields.
    void complete() {}

signals:
    void valueChanged();
    void enabledChanged(bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    void applyColors();
    bool isNativeLook() const { return m_native; }

private:
    void editingEnded();
    QString formatted(double number) const;

    bool m_native = true;
    bool m_selected = false;
    bool m_useAlternateTextColor = false;
    bool m_colonSuffix = false;
    QPointer<QObject> m_titleObject;
    QPointer<QWidget> m_leftAnchor;
    QString m_colorName;
    bool m_numeric = false;
    bool m_percent = false;
    int m_decimals = 2;
    double m_number = 0.0;
    QString m_committedText;
    bool m_applyingColors = false;
};

// The label: not editable, not selectable, no frame or background; it
// localises its own text and manages a trailing colon.
class GXUITextField : public GXTextField
{
    Q_OBJECT
public:
    explicit GXUITextField(QWidget* parent = nullptr);
    GXUITextField(const QString& label, QWidget* parent);

    // Cuts a trailing colon (and everything from the first colon), localises
    // the rest, and puts one colon back when there was one or colonSuffix is
    // on; a left-aligned label then fits its width to the text.
    void setLabel(const QString& label);

    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
