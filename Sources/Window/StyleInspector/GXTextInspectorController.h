#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Text/AttributedString.h"

#include <QLineEdit>
#include <QPointer>
#include <QSize>
#include <QVariantMap>
#include <QWidget>

class GXSourceElement;
class GXStepper;
class GXTextView;
class GXWindowController;
class QAbstractButton;
class QButtonGroup;
class QPushButton;

// The kerning and line-spacing conversions of one attribute run: each reads
// its value from its field when it converts. Both always hand back a copy of
// the run's attributes; the text commands of the window use the same rules.
class GXKerningConvertor
{
public:
    explicit GXKerningConvertor(QLineEdit* field);
    QVariantMap convertAttributes(const QVariantMap& attributes) const;
    // "NSKern" set to the value, as a single-precision number.
    static QVariantMap withKerning(QVariantMap attributes, double kerning);

private:
    QPointer<QLineEdit> m_field;
};

class GXLinespacingConvertor
{
public:
    explicit GXLinespacingConvertor(QLineEdit* field);
    QVariantMap convertAttributes(const QVariantMap& attributes) const;
    // The line-height multiple set to the value; a run without a paragraph
    // style first takes the default one (left aligned).
    static QVariantMap withLineHeightMultiple(QVariantMap attributes, double multiple);

private:
    QPointer<QLineEdit> m_field;
};

// The text inspector, the content of the inspector's TEXT section: a text
// view with the current text layer's text, three alignment cells, kerning
// and line-spacing fields with steppers and the Font button.
//
// The inspector never changes a layer itself. Typed text is announced with
// "GXSourceElementDidChanged" (object: the inspector), which the window
// writes into the layer the inspector shows. Alignment, kerning and line
// spacing go to the window's text commands, which change every selected
// text layer, each over its own text, in the range selected here; font
// changes from the font panel travel to the window's changeFont as well.
class GXTextInspectorController : public QWidget
{
    Q_OBJECT
public:
    static inline const QString header = QStringLiteral("Text");
    static inline const QString GXFontsDialogFirstShown = QStringLiteral("GXFontsDialogFirstShown");

    explicit GXTextInspectorController(QWidget* parent = nullptr);

    // The width of the controls' title column for a language code: wider
    // for German (92) and Spanish (110) titles; 0 keeps the layout's own.
    static int titleColumnWidthForLanguage(const QString& languageCode);
    ~GXTextInspectorController() override;

    // The window it serves; observes its canvas's selection and its
    // document's "GXShouldValidateText" (call again when the document
    // changes).
    void setWindowController(GXWindowController* windowController);
    GXWindowController* windowController() const { return m_windowController; }

    GXTextView* textView() const { return m_textView; }
    QButtonGroup* alignMatrix() const { return m_alignMatrix; }
    QLineEdit* kerningField() const { return m_kerningField; }
    GXStepper* kerningStepper() const { return m_kerningStepper; }
    QLineEdit* linespacingField() const { return m_linespacingField; }
    GXStepper* linespacingStepper() const { return m_linespacingStepper; }
    QPushButton* fontsButton() const { return m_fontsButton; }

    // The text the view holds.
    AttributedString attributedString() const;
    // The view's selected range (location, length).
    std::pair<qsizetype, qsizetype> textSelectionRange() const;
    void setTextSelectionRange(qsizetype location, qsizetype length);

    void reflectEffectiveAppearance();
    // Loads the text of the window's selected layer; with updateText false
    // only the size and the alignment follow it.
    void updateControls(bool updateText = true);
    // Nothing for an empty text; the view keeps its caret and selection when
    // it already holds the text.
    void setAttributedString(const AttributedString& text, bool updateAttributesOnly);
    QSize getContSize() const;
    // Shows the kerning and line spacing of the selection: an empty field
    // when the selection's runs differ.
    void updateKernelLandspacingControls();
    void setEditingControlsEnabled(bool enabled);

    // The alignment code the view shows (0 left, 1 right, 2 centre).
    qint64 textAlignment() const;

    // ---- Source element
    GXSourceElement selectedElement() const;
    void selectElement(const GXSourceElement& element);
    void deselectAll() {}
    void sendMessageAboutChanging();

    // ---- Actions
    void alignChange(int tag);
    // The window's align command: the same as choosing the cell.
    void setTextAlignment(qint64 code) { alignChange(int(code)); }
    void kerningChange(double value, bool fromStepper);
    void linespacingChange(double value);
    void fontButton();
    // The font panel's change: to the window's changeFont.
    Q_INVOKABLE void changeFont(QObject* sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textDidChange();
    void textViewDidChangeSelection();
    void selectionDidChange();
    void resizeToContent();
    // The text of the view with the given attributes rule on every run of
    // the selection (the whole text without one); used without a window.
    void changeAttributes(const std::function<QVariantMap(const QVariantMap&)>& convert);
    void showKerning(const QString& text, double stepper);
    void showLineSpacing(const QString& text, double stepper);

    QPointer<GXWindowController> m_windowController;
    GXTextView* m_textView = nullptr;
    QButtonGroup* m_alignMatrix = nullptr;
    QLineEdit* m_kerningField = nullptr;
    GXStepper* m_kerningStepper = nullptr;
    QLineEdit* m_linespacingField = nullptr;
    GXStepper* m_linespacingStepper = nullptr;
    QPushButton* m_fontsButton = nullptr;
    GXKerningConvertor m_kerningConvertor;
    GXLinespacingConvertor m_linespacingConvertor;
    // Set while the view's text is replaced from a layer: no announcement.
    bool m_loading = false;
};
