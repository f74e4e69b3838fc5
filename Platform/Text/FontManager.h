#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

class AttributedString;
class FontPanel;

// The process's font manager: lists the available fonts, converts fonts
// (to a size, face, family or trait), keeps the font of the current text
// selection, and carries a font change from the font panel to the text.
//
// How a font change reaches the text. The panel (or a subclass of this
// manager) calls sendAction(), which emits changeFont(). Whatever owns the
// selected text — a text view, the text inspector — connects to that signal
// and, for every font in its selection, asks the sender for convertFont(old)
// and applies the answer (convertFontsOfString() does this for a styled
// string). Conversion depends on what sent the action: the panel converts
// only the attribute the user changed, so mixed selections keep the rest.
//
// Subclasses are made through a factory: the application sets its own
// classes (setFontManagerFactory, setFontPanelFactory) before anything asks
// for the shared manager or the shared panel, and every request in the
// process then yields an instance of those classes. The panel is a window
// of the user interface: without a panel factory there is none.
class FontManager : public QObject
{
    Q_OBJECT
public:
    using FontManagerFactory = std::function<FontManager*()>;
    using FontPanelFactory = std::function<FontPanel*()>;

    // Font traits that convertFontToHaveTrait() adds or removes.
    enum class Trait { Bold, Unbold, Italic, Unitalic };

    // A face of a family as availableMembersOfFontFamily() lists it.
    struct Member
    {
        QString postScriptName; // empty when the face's name is not known
        QString style;
        int weight = QFont::Normal; // Qt's weight scale, 100 to 900
        bool italic = false;
    };

    // The factories: set before the first request for the shared manager or
    // panel. Without a factory the base classes are made.
    static void setFontManagerFactory(FontManagerFactory factory);
    static void setFontPanelFactory(FontPanelFactory factory);

    // The process's font manager, made by the factory on the first call and
    // kept for the life of the process. Main thread.
    static FontManager* sharedFontManager();
    static bool sharedFontManagerExists();

    explicit FontManager(QObject* parent = nullptr);
    ~FontManager() override;

    // This manager's font panel; made through the panel factory on the first
    // request with create set (nullptr until then without it, and always
    // without a factory). The panel of the shared manager is the shared
    // panel. Main thread.
    FontPanel* fontPanel(bool create);

    // ---- Available fonts (installed ones and those loaded from files) ------
    // PostScript names, sorted.
    virtual QStringList availableFonts() const;
    virtual QStringList availableFontFamilies() const;
    virtual std::vector<Member> availableMembersOfFontFamily(const QString& family) const;

    // ---- Conversions; a font that cannot be converted comes back unchanged --
    // A size of 0 or less converts to the default size of 12 points.
    virtual QFont convertFontToSize(const QFont& font, double pointSize) const;
    // The face with a PostScript name, at the font's size.
    virtual QFont convertFontToFace(const QFont& font, const QString& postScriptName) const;
    // The face of another family that has the font's style name, else the
    // one nearest to its weight, slant and width.
    virtual QFont convertFontToFamily(const QFont& font, const QString& family) const;
    virtual QFont convertFontToHaveTrait(const QFont& font, Trait trait) const;

    // `base` in another face (family and style as Qt lists them), keeping
    // its size and other properties.
    static QFont fontWithFace(const QFont& base, const QString& family, const QString& style);
    // The style (as Qt lists them) that `font` takes in another family: its
    // own style name where the family has it, else the nearest one; empty
    // for a family without styles.
    static QString styleForFamily(const QFont& font, const QString& family);

    // The font a change action asks for in place of `font`: the panel's
    // conversion while the panel sends the action, else the font unchanged.
    virtual QFont convertFont(const QFont& font);

    // Replaces the font of every run in a range of a styled string by
    // convertFont() of it; runs without a font stay as they are. The usual
    // answer to changeFont().
    void convertFontsOfString(AttributedString& text, qsizetype start, qsizetype length);

    // ---- The text selection ------------------------------------------------------
    // The text system reports the font of its selection (isMultiple: the
    // selection holds more than one font). A missing font is ignored. The
    // panel, when there is one, shows the font.
    virtual void setSelectedFont(const std::optional<QFont>& font, bool isMultiple);
    virtual void setSelectedAttributes(const QVariantMap& attributes, bool isMultiple);
    std::optional<QFont> selectedFont() const { return m_selectedFont; }
    bool isMultiple() const { return m_isMultiple; }
    QVariantMap selectedAttributes() const { return m_selectedAttributes; }

    // Emits changeFont(); true when anything is connected to receive it.
    bool sendAction();
    // Sent by the panel when the user changed a font attribute in it: sends
    // the change action with the panel's conversion in force.
    void modifyFontViaPanel(FontPanel* panel);

signals:
    // The change action: receivers convert the fonts of their selection
    // with sender->convertFont().
    void changeFont(FontManager* sender);
    // The selection's font as last reported.
    void selectedFontChanged(const QFont& font, bool isMultiple);

private:
    friend class FontPanel;
    // A panel this manager made is being deleted.
    void forgetPanel(FontPanel* panel);

    FontPanel* m_panel = nullptr;
    FontPanel* m_convertingPanel = nullptr;
    std::optional<QFont> m_selectedFont;
    bool m_isMultiple = false;
    QVariantMap m_selectedAttributes;
};
