/*
 * Holds the process's one font manager and answers from two sources of faces, the installed ones
 * and those this process loaded from files. A change made in the panel enters at
 * modifyFontViaPanel(), which records the panel and emits changeFont(); receivers then come back
 * through convertFont(), which asks that recorded panel. The other conversions look up a family
 * and style in QFontDatabase and build the result with fontWithFace(), returning the font
 * unchanged when nothing fits. Both factories have to be set before the first request, because the
 * manager and panel made then are kept.
 */
#include "Platform/Text/FontManager.h"

#include "Platform/Text/ApplicationFonts.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/FontDescriptor.h"
#include "Platform/Text/FontPanel.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QMetaMethod>

#include <cmath>
#include <limits>
#include <utility>

namespace {

struct Factories
{
    FontManager::FontManagerFactory manager;
    FontManager::FontPanelFactory panel;
    FontManager* shared = nullptr;
};

// A function-local static, so the factories can be set during start-up whatever the order in which
// other static objects are built.
Factories& factories()
{
    static Factories instance;
    return instance;
}

// Whether a style name names a width other than the normal one.
bool namesAWidth(const QString& style)
{
    static const char* const words[] = {"condensed", "narrow", "compressed", "expanded", "extended", "wide"};
    for (const char* word : words) {
        if (style.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The style of a family nearest to a weight and slant; a different slant
// weighs more than any weight difference, and between faces of one weight
// and slant the one of the same width (normal unless `width` names another)
// wins. A family sorts its condensed faces among the regular ones, so that
// without this a regular face could turn into a condensed one.
QString nearestStyle(const QString& family, int weight, bool italic, const QString& width = QString())
{
    // Only whether a width is named counts, not which one: "Condensed" and "Extended" are the same
    // to this test.
    const bool wantsWidth = namesAWidth(width);
    QString best;
    int bestScore = std::numeric_limits<int>::max();
    for (const QString& style : QFontDatabase::styles(family)) {
        // The weight difference is doubled so that the single point for width decides only between
        // equal weights. Looking for upright 700 at normal width, "Bold" scores 0, "Condensed
        // Bold" 1, a 600 face 200 and "Bold Italic" 100000.
        const int score = 2 * std::abs(QFontDatabase::weight(family, style) - weight)
                        + (QFontDatabase::italic(family, style) != italic ? 100000 : 0)
                        + (namesAWidth(style) != wantsWidth ? 1 : 0);
        // The strict comparison keeps the first style listed on a tie. A family without styles
        // leaves the result empty, which callers take as "no face".
        if (score < bestScore) {
            bestScore = score;
            best = style;
        }
    }
    return best;
}

// Faces loaded by this process are searched before the installed ones; the name is empty when
// neither source knows the face.
QString postScriptNameOf(const QString& family, const QString& style)
{
    for (const ApplicationFonts::Face& face : ApplicationFonts::registeredFaces()) {
        if (face.family.compare(family, Qt::CaseInsensitive) == 0 && face.style.compare(style, Qt::CaseInsensitive) == 0)
            return face.postScriptName;
    }
    const auto installed = FontDescriptor::installedFontWithFamily(family, style);
    return installed ? installed->postScriptName() : QString();
}

} // namespace

void FontManager::setFontManagerFactory(FontManagerFactory factory)
{
    factories().manager = std::move(factory);
}

void FontManager::setFontPanelFactory(FontPanelFactory factory)
{
    factories().panel = std::move(factory);
}

FontManager* FontManager::sharedFontManager()
{
    Factories& state = factories();
    if (!state.shared) {
        // Kept for the life of the process, like the text system's own
        // manager; its panel goes with it.
        state.shared = state.manager ? state.manager() : nullptr;
        if (!state.shared)
            state.shared = new FontManager;
    }
    return state.shared;
}

bool FontManager::sharedFontManagerExists()
{
    return factories().shared != nullptr;
}

FontManager::FontManager(QObject* parent)
    : QObject(parent)
{
}

FontManager::~FontManager()
{
    // Cleared first, so that sharedFontManager() cannot hand out a manager that is being
    // destroyed.
    if (factories().shared == this)
        factories().shared = nullptr;
    // The member is already null when the panel's destructor calls back into forgetPanel().
    delete std::exchange(m_panel, nullptr);
}

FontPanel* FontManager::fontPanel(bool create)
{
    if (!m_panel && create) {
        // A missing factory, or one that returns nullptr, leaves m_panel unset, so the next
        // request with create tries again.
        const FontPanelFactory& factory = factories().panel;
        FontPanel* panel = factory ? factory() : nullptr;
        if (!panel)
            return nullptr;
        // The owner is what lets the panel's destructor report back; the manager set below may
        // later be replaced, the owner is not.
        panel->m_owner = this;
        m_panel = panel;
        panel->setFontManager(this);
        // A selection reported before the panel existed is shown now, since setSelectedFont()
        // could not pass it on then.
        if (m_selectedFont)
            panel->setPanelFont(*m_selectedFont, m_isMultiple);
    }
    return m_panel;
}

void FontManager::forgetPanel(FontPanel* panel)
{
    if (m_panel == panel)
        m_panel = nullptr;
    // Also covers a panel deleted while its own change action runs: convertFont() then returns
    // fonts unchanged instead of calling a dead panel.
    if (m_convertingPanel == panel)
        m_convertingPanel = nullptr;
}

QStringList FontManager::availableFonts() const
{
    QStringList names;
    for (const FontDescriptor& face : FontDescriptor::installedFonts())
        names.append(face.postScriptName());
    for (const ApplicationFonts::Face& face : ApplicationFonts::registeredFaces())
        names.append(face.postScriptName);
    // Faces without a PostScript name cannot be asked for by name, so they are dropped. A font
    // that is both installed and loaded from a file comes up twice and is reduced to one entry.
    names.removeAll(QString());
    names.sort();
    names.removeDuplicates();
    return names;
}

QStringList FontManager::availableFontFamilies() const
{
    QStringList families;
    for (const QString& family : QFontDatabase::families()) {
        if (!QFontDatabase::isPrivateFamily(family))
            families.append(family);
    }
    families.sort(Qt::CaseInsensitive);
    families.removeDuplicates();
    return families;
}

std::vector<FontManager::Member> FontManager::availableMembersOfFontFamily(const QString& family) const
{
    std::vector<Member> members;
    for (const QString& style : QFontDatabase::styles(family)) {
        Member member;
        member.postScriptName = postScriptNameOf(family, style);
        member.style = style;
        member.weight = QFontDatabase::weight(family, style);
        member.italic = QFontDatabase::italic(family, style);
        members.push_back(std::move(member));
    }
    return members;
}

QFont FontManager::fontWithFace(const QFont& base, const QString& family, const QString& style)
{
    QFont font = base;
    font.setFamily(family);
    font.setStyleName(style);
    // Qt reports a negative weight for a family and style it does not know; the base font's weight
    // then stays.
    if (const int weight = QFontDatabase::weight(family, style); weight > 0)
        font.setWeight(QFont::Weight(weight));
    font.setItalic(QFontDatabase::italic(family, style));
    return font;
}

QFont FontManager::convertFontToSize(const QFont& font, double pointSize) const
{
    QFont converted = font;
    // NaN fails the first test and infinity the second, so both end at the default size, as 0 and
    // negative sizes do.
    converted.setPointSizeF(pointSize > 0 && std::isfinite(pointSize) ? pointSize : ApplicationFonts::defaultPointSize);
    return converted;
}

QFont FontManager::convertFontToFace(const QFont& font, const QString& postScriptName) const
{
    // A face loaded by this process wins over an installed one of the same name.
    if (const auto face = ApplicationFonts::registeredFaceWithName(postScriptName))
        return fontWithFace(font, face->family, face->style);
    if (const auto face = FontDescriptor::installedFontWithName(postScriptName)) {
        // Qt lists the face under its first family and style names.
        if (QFontDatabase::styles(face->family()).contains(face->style()))
            return fontWithFace(font, face->family(), face->style());
    }
    return font;
}

QFont FontManager::convertFontToFamily(const QFont& font, const QString& family) const
{
    if (family.isEmpty() || !QFontDatabase::families().contains(family))
        return font;
    const QString style = styleForFamily(font, family);
    return style.isEmpty() ? font : fontWithFace(font, family, style);
}

QString FontManager::styleForFamily(const QFont& font, const QString& family)
{
    // QFontInfo describes the face Qt really uses, which can differ from the one the font asks
    // for.
    const QFontInfo info(font);
    const QStringList styles = QFontDatabase::styles(family);
    if (!info.styleName().isEmpty() && styles.contains(info.styleName()))
        return info.styleName();
    return nearestStyle(family, info.weight(), info.italic(), info.styleName());
}

QFont FontManager::convertFontToHaveTrait(const QFont& font, Trait trait) const
{
    const QFontInfo info(font);
    int weight = info.weight();
    bool italic = info.italic();
    switch (trait) {
    // Only the attribute named by the trait changes; the other keeps its present value, so Bold on
    // an italic font looks for a bold italic face.
    case Trait::Bold: weight = QFont::Bold; break;
    case Trait::Unbold: weight = QFont::Normal; break;
    case Trait::Italic: italic = true; break;
    case Trait::Unitalic: italic = false; break;
    }
    const QString family = info.family();
    const QString style = nearestStyle(family, weight, italic, info.styleName());
    if (style.isEmpty())
        return font;
    // Without a face that has the trait the font stays as it is; Qt would
    // only fake one.
    const bool styleIsBold = QFontDatabase::weight(family, style) >= QFont::DemiBold;
    // The nearest style may still lack the trait. In a family with only 400 and 500, Bold finds
    // the 500 face, which is below DemiBold (600), and the font comes back unchanged.
    const bool styleIsItalic = QFontDatabase::italic(family, style);
    const bool hasTrait = (trait == Trait::Bold && styleIsBold) || (trait == Trait::Unbold && !styleIsBold)
                       || (trait == Trait::Italic && styleIsItalic) || (trait == Trait::Unitalic && !styleIsItalic);
    return hasTrait ? fontWithFace(font, family, style) : font;
}

QFont FontManager::convertFont(const QFont& font)
{
    return m_convertingPanel ? m_convertingPanel->panelConvertFont(font) : font;
}

void FontManager::convertFontsOfString(AttributedString& text, qsizetype start, qsizetype length)
{
    // The end is worked out before start is raised to 0, so a negative start shortens the range:
    // start -3 with length 10 covers 0 to 7.
    const qsizetype end = std::min(text.length(), start + std::max<qsizetype>(length, 0));
    start = std::max<qsizetype>(start, 0);
    // The runs change as fonts are replaced; work from a copy.
    const std::vector<AttributedString::Run> runs = text.runs();
    for (const AttributedString::Run& run : runs) {
        // Only the overlap of run and range is converted: a run from 5 to 15 and a range from 8 to
        // 12 give 8 to 12.
        const qsizetype from = std::max(run.start, start);
        const qsizetype to = std::min(run.start + run.length, end);
        if (from >= to)
            continue;
        const QVariant value = run.attributes.value(AttributedString::fontAttributeName);
        if (value.typeId() != QMetaType::QFont)
            continue;
        text.addAttribute(AttributedString::fontAttributeName, QVariant::fromValue(convertFont(value.value<QFont>())),
                          from, to - from);
    }
}

void FontManager::setSelectedFont(const std::optional<QFont>& font, bool isMultiple)
{
    if (!font)
        return;
    // Stored even without a panel, because fontPanel() passes it to one made later.
    m_selectedFont = font;
    m_isMultiple = isMultiple;
    if (m_panel)
        m_panel->setPanelFont(*font, isMultiple);
    emit selectedFontChanged(*font, isMultiple);
}

void FontManager::setSelectedAttributes(const QVariantMap& attributes, bool isMultiple)
{
    m_selectedAttributes = attributes;
    m_isMultiple = isMultiple;
}

bool FontManager::sendAction()
{
    // Read before the signal goes out, so a receiver that disconnects while handling it still
    // counts.
    const bool connected = isSignalConnected(QMetaMethod::fromSignal(&FontManager::changeFont));
    emit changeFont(this);
    return connected;
}

void FontManager::modifyFontViaPanel(FontPanel* panel)
{
    // The panel's conversion holds only while this action runs, also when a
    // receiver throws.
    struct Reset
    {
        FontPanel*& slot;
        ~Reset() { slot = nullptr; }
    } reset{m_convertingPanel};
    // Has to be set before sendAction(), since receivers call convertFont() from within the
    // signal.
    m_convertingPanel = panel;
    sendAction();
}
