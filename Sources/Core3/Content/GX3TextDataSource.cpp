/*
 * Keeps a styled text and turns it into glyph outlines when updateCache runs. setText replaces the
 * text, invalidates the content and then signals the change; the height factors compare one line's
 * outline with that of the whole text and therefore ask for the outlines first. The text and the
 * cached factor are guarded by cacheMutex(), while sample heights live in a small store shared by
 * the sources under its own mutex. Reading an archive restores the text first and then exchanges
 * fonts the system substituted, going through setText only if something changed.
 */
#include "Sources/Core3/Content/GX3TextDataSource.h"

#include "Platform/Text/ApplicationFonts.h"
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXFontManager.h"
#include "Sources/Foundation/GXToolBox.h"
#include "Sources/Foundation/ValueAdditions.h"

#include <QDir>
#include <QFontInfo>

#include <deque>
#include <mutex>
#include <vector>

namespace {

// A styled text from consecutive runs, joined pairwise so that merging
// neighbours stays n log n for texts with very many runs.
AttributedString joinTextRuns(const QString& string, const std::vector<AttributedString::Run>& runs, size_t from, size_t to)
{
    // Works on the half-open range from..to, so an empty run list gives an empty text. Five runs
    // split into 0..2 and 2..5, and the left half is appended to first, which keeps the characters
    // in order.
    if (from >= to)
        return AttributedString();
    if (to - from == 1) {
        const AttributedString::Run& run = runs[from];
        return AttributedString(string.mid(run.start, run.length), run.attributes);
    }
    const size_t middle = from + (to - from) / 2;
    AttributedString left = joinTextRuns(string, runs, from, middle);
    left.append(joinTextRuns(string, runs, middle, to));
    return left;
}

AttributedString fromRuns(const QString& string, const std::vector<AttributedString::Run>& runs)
{
    return joinTextRuns(string, runs, 0, runs.size());
}

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029)
        || c == QChar(0x0085);
}

// The text up to (not including) its first line break.
AttributedString firstLine(const AttributedString& text)
{
    // For "ab\ncd" with runs of 4 and 1 characters, end is 2: the first run is cut to min(4, 2) =
    // 2 and the second, starting at 4, ends the loop. A "\r\n" pair already stops at the "\r".
    const QString& string = text.string();
    qsizetype end = 0;
    while (end < string.size() && !isLineBreak(string.at(end)))
        ++end;
    if (end == string.size())
        return text;
    std::vector<AttributedString::Run> runs;
    for (const AttributedString::Run& run : text.runs()) {
        if (run.start >= end)
            break;
        runs.push_back({run.start, std::min(run.length, end - run.start), run.attributes});
    }
    return fromRuns(string.left(end), runs);
}

double outlineHeight(const AttributedString& text)
{
    const std::optional<GXBezierPathArray> outlines = GXToolBox::bezierPathArrayWithAttributedString(text);
    return outlines ? outlines->bounds().height() : 0.0;
}

// The outline height of "Qj" in a set of attributes. Every layer of a
// document measures it, and most layers share a font and size: the answers
// are kept per attributes and per the face the font resolves to now (a font
// registered later may answer for the same family), a few dozen at most.
double sampleLineHeight(const QVariantMap& attributes)
{
    struct Entry
    {
        QVariantMap attributes;
        QString face;
        double height = 0.0;
    };
    // Shared by the sources that measure a line. oneStringHeightAspect takes this mutex while it
    // holds its own cacheMutex(), so code under this lock must not call back into a source.
    static std::mutex mutex;
    static std::deque<Entry> entries;
    constexpr size_t maximumEntries = 64;

    const QVariant font = attributes.value(AttributedString::fontAttributeName);
    // Stays empty when the attributes hold no QFont; such entries are told apart by their
    // attributes alone.
    QString face;
    if (font.typeId() == QMetaType::QFont) {
        const QFontInfo info(font.value<QFont>());
        face = info.family() + QLatin1Char('\n') + info.styleName();
    }
    {
        std::lock_guard lock(mutex);
        for (const Entry& entry : entries) {
            if (entry.face == face && entry.attributes == attributes)
                return entry.height;
        }
    }
    // Measured without the lock, so a slow outline does not hold up other threads. Two threads may
    // measure the same attributes and add equal entries; the lookup then returns the first, with
    // the same height.
    const double height = outlineHeight(AttributedString(QStringLiteral("Qj"), attributes));
    std::lock_guard lock(mutex);
    // Drops the entry added first, not the one least recently used, so the store holds 64 at most.
    if (entries.size() >= maximumEntries)
        entries.pop_front();
    entries.push_back({attributes, face, height});
    return height;
}

} // namespace

GX3TextDataSource::GX3TextDataSource(QObject* parent)
    : GX3DataSource(parent)
{
    setAllowTranformation(true);
}

GX3TextDataSource::GX3TextDataSource(const AttributedString& text, QObject* parent)
    : GX3DataSource(parent)
    , m_text(text)
{
    setAllowTranformation(true);
}

GX3TextDataSource::~GX3TextDataSource() = default;

qint32 GX3TextDataSource::sourceType() const
{
    return GX3SourceTypeText;
}

bool GX3TextDataSource::isEmpty() const
{
    std::lock_guard lock(cacheMutex());
    return m_text.isEmpty();
}

bool GX3TextDataSource::isImageSource() const
{
    return false;
}

bool GX3TextDataSource::isTextSource() const
{
    return true;
}

AttributedString GX3TextDataSource::text() const
{
    std::lock_guard lock(cacheMutex());
    return m_text;
}

void GX3TextDataSource::setText(const AttributedString& text)
{
    {
        // The lock ends before the signal, and the content is invalidated before it too, so a slot
        // that asks for the outlines does not get those of the old text.
        std::lock_guard lock(cacheMutex());
        m_text = text;
        // The factor belongs to the old text even before the outlines are
        // made again.
        m_heightAspectCache = 0.0f;
    }
    setCacheInvalidate();
    emit textChanged();
}

int GX3TextDataSource::textAlignment() const
{
    const QVariant style = text().attribute(GXEnvironment::paragraphStyleAttributeName, 0);
    // The style may hold either a set of alignment flags or a single flag, which are different
    // meta types; both are brought to the same form. The bits are tested one by one, so AlignRight
    // combined with AlignVCenter still gives 1, and justified text gives 0.
    Qt::Alignment alignment;
    if (style.metaType() == QMetaType::fromType<Qt::Alignment>())
        alignment = style.value<Qt::Alignment>();
    else if (style.metaType() == QMetaType::fromType<Qt::AlignmentFlag>())
        alignment = Qt::Alignment(style.value<Qt::AlignmentFlag>());
    else
        return AlignmentNatural;
    if (alignment & Qt::AlignHCenter)
        return AlignmentCenter;
    if (alignment & Qt::AlignRight)
        return AlignmentRight;
    return AlignmentNatural;
}

float GX3TextDataSource::oneStringHeightAspect()
{
    std::lock_guard lock(cacheMutex());
    // 0 stands for "not computed", so a text without a usable height is measured again at each
    // call.
    if (m_heightAspectCache != 0.0f)
        return m_heightAspectCache;
    // Has to come before attributesAt(0), which needs a first character.
    if (m_text.isEmpty())
        return 0.0f;
    // Refills the outlines first: that resets the cached factor.
    const std::shared_ptr<const GXBezierPathArray> outlines = bezierPathArray();
    const double contentHeight = outlines ? outlines->bounds().height() : 0.0;
    const double lineHeight = sampleLineHeight(m_text.attributesAt(0));
    // With a "Qj" 10 high and a text outline 40 high the factor is 0.25. Testing both heights
    // avoids a division by zero.
    if (contentHeight > 0.0 && lineHeight > 0.0)
        m_heightAspectCache = float(lineHeight / contentHeight);
    return m_heightAspectCache;
}

float GX3TextDataSource::oneStringHeightAspectOldVersion()
{
    std::lock_guard lock(cacheMutex());
    if (m_text.isEmpty())
        return 0.0f;
    const std::shared_ptr<const GXBezierPathArray> outlines = bezierPathArray();
    const double contentHeight = outlines ? outlines->bounds().height() : 0.0;
    const double lineHeight = outlineHeight(firstLine(m_text));
    if (contentHeight > 0.0 && lineHeight > 0.0)
        return float(lineHeight / contentHeight);
    return 0.0f;
}

void GX3TextDataSource::updateCache()
{
    std::lock_guard lock(cacheMutex());
    std::optional<GXBezierPathArray> outlines = GXToolBox::bezierPathArrayWithAttributedString(m_text);
    if (outlines) {
        // Glyph outlines overlap themselves (accents, ligatures): non-zero
        // filling keeps every covered area solid.
        for (BezierPath& path : outlines->mainArray())
            path.setWindingRule(WindingRule::NonZero);
        setCachedBezierPathArray(std::make_shared<const GXBezierPathArray>(std::move(*outlines)));
    } else {
        // A text that gives no outlines stores null rather than an empty array; the height factors
        // test for that and treat the height as 0.
        setCachedBezierPathArray(nullptr);
    }
    m_heightAspectCache = 0.0f;
}

QVariantMap GX3TextDataSource::serialize() const
{
    QVariantMap dictionary = GX3DataSource::serialize();
    // One snapshot serves both the archived text and the font names, whose keys are run starts and
    // would not fit a text changed in between.
    const AttributedString current = text();
    Result<QByteArray> data = Core3ArchiveCoders::archivedAttributedString(current);
    // A text that cannot be archived is left out with a warning and the other keys are still
    // written; deserialize accepts a dictionary without it.
    if (data)
        dictionary.insert(key_text, *data);
    else
        qCWarning(lcDataSource).noquote() << "Text not archived:" << data.error();
    const QVariantMap fontNames = ValueAdditions::fontNames(current);
    if (!fontNames.isEmpty())
        dictionary.insert(key_customFontNames, fontNames);
    return dictionary;
}

bool GX3TextDataSource::deserialize(const QVariantMap& dictionary, double /*buildVersion*/)
{
    bool foundPath = false;
    if (!deserializeBaseKeys(dictionary, foundPath))
        return false;

    const QVariant data = dictionary.value(key_text);
    if (data.isValid() && data.metaType() != QMetaType::fromType<QByteArray>()) {
        qCWarning(lcDataSource) << "Text source archive: \"text\" is not data";
        return false;
    }
    const QVariant names = dictionary.value(key_customFontNames);
    if (names.isValid() && names.metaType() != QMetaType::fromType<QVariantMap>()) {
        qCWarning(lcDataSource) << "Text source archive: \"Custom Font Names\" is not a dictionary";
        return false;
    }
    // An absent value becomes an empty map, which skips both the check of the names and the
    // re-binding.
    const QVariantMap fontNames = names.toMap();
    for (auto it = fontNames.cbegin(); it != fontNames.cend(); ++it) {
        if (it.value().metaType() != QMetaType::fromType<QString>()) {
            qCWarning(lcDataSource) << "Text source archive: a custom font name is not a string";
            return false;
        }
    }

    if (data.isValid()) {
        Result<AttributedString> stored = Core3ArchiveCoders::unarchiveAttributedString(data.toByteArray());
        if (!stored) {
            qCWarning(lcDataSource).noquote() << "Text source archive: text unreadable:" << stored.error();
            return false;
        }
        // Stored directly, so no textChanged is emitted here and the content is not invalidated. A
        // dictionary without the key leaves the present text in place.
        std::lock_guard lock(cacheMutex());
        m_text = std::move(stored).value();
    }

    if (!fontNames.isEmpty()) {
        const AttributedString current = text();
        const AttributedString rebound = reboundFonts(current, fontNames);
        // setText makes the outlines invalid, so it is called only when a font was really
        // exchanged.
        if (!(rebound == current))
            setText(rebound);
    }
    return true;
}

AttributedString GX3TextDataSource::reboundFonts(const AttributedString& text, const QVariantMap& fontNames)
{
    GXFontManager* manager = GXFontManager::sharedFontManager();
    if (!manager)
        return text;

    // A copy: fonts are exchanged in it while starts and lengths stay, so the text can be put
    // together again from the same string.
    std::vector<AttributedString::Run> runs = text.runs();
    QVariant previousFont;
    QString storedName;
    for (AttributedString::Run& run : runs) {
        const QVariant fontValue = run.attributes.value(AttributedString::fontAttributeName);
        if (fontValue.metaType() != QMetaType::fromType<QFont>()) {
            // Clearing the font makes the next font run count as different, so a stored name is
            // not carried across a run without a font.
            previousFont = QVariant();
            continue;
        }
        // The names are stored per font run: a run that differs from the
        // one before only in other attributes shares its entry.
        const QString key = QString::number(run.start);
        // If the archive has a name at "0" and runs at 0 and 5 share a font, the run at 5 finds no
        // key and keeps that name. With another font and no key the name is cleared and the run is
        // left alone.
        if (fontNames.contains(key))
            storedName = fontNames.value(key).toString();
        else if (fontValue != previousFont)
            storedName.clear();
        // Remembers the font as archived, not its replacement, because the next run is compared
        // with its own archived font.
        previousFont = fontValue;
        if (storedName.isEmpty())
            continue;

        const QFont font = fontValue.value<QFont>();
        // The face the text system really has for the font: empty when it
        // substituted another for a name it did not know.
        if (ApplicationFonts::postScriptName(font) == storedName)
            continue;
        // Fonts from the document come before downloaded ones of the same name. If neither is
        // found, the run keeps the font it has.
        std::optional<QFont> found = manager->documentFont(storedName);
        if (!found)
            found = manager->googleFont(storedName);
        if (!found)
            continue;
        // pointSizeF() is -1 for a font sized in pixels, so the default size steps in.
        const double size = font.pointSizeF() > 0.0 ? font.pointSizeF() : ApplicationFonts::defaultPointSize;
        QFont replacement = manager->convertFontToSize(*found, size);
        if (replacement.family().isEmpty()) {
            // No usable conversion: make the font from the document font's
            // file at the run's size.
            const QString fileName = manager->pathToDocumentFont(storedName);
            if (fileName.isEmpty())
                continue;
            Result<QFont> fromFile =
                GXFontManager::fontFromPath(QDir(manager->documentFontsFolder()).filePath(fileName), size);
            if (!fromFile)
                continue;
            replacement = *fromFile;
        }
        // Only the font attribute is replaced; colour, paragraph style and the other attributes of
        // the run stay.
        run.attributes.insert(AttributedString::fontAttributeName, QVariant::fromValue(replacement));
    }
    return fromRuns(text.string(), runs);
}
