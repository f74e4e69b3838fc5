#include "Sources/Environment/GXWorkspace.h"

#include "Sources/Environment/EnvironmentLogging.h"
#include "Sources/Foundation/GXSpline.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QVariantList>

#include <cmath>
#include <numbers>

namespace {

// Descriptions are small; anything larger is not one.
constexpr qint64 kMaximumDescriptionSize = 8 * 1024 * 1024;

// The response curves of the older format, fixed knots in single precision.
struct ResponseCurves
{
    GXSpline elevation;
    GXSpline spot;
    GXSpline shine;
};

// Built at the first call and kept for the run; the language guarantees that concurrent first
// calls build it once. The knot arrays are static too, so they outlive the lambda whether or not a
// spline keeps pointers to them.
const ResponseCurves& curves()
{
    static const ResponseCurves made = [] {
        static const float ex[] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
        static const float ey[] = {0.0f, 0.0f, 0.0f, 0.1f, 0.285f, 0.55f, 0.8f, 0.925f, 1.0f, 1.0f, 1.0f};
        static const float sx[] = {0.001f, 0.002f, 0.004f, 0.005f, 0.008f, 0.01f, 0.012f, 0.015f, 0.017f,
                                   0.02f,  0.025f, 0.028f, 0.032f, 0.038f, 0.043f, 0.05f, 0.055f, 0.06f,
                                   0.07f,  0.08f,  0.09f,  0.1f,   0.12f,  0.13f,  0.14f, 0.15f,  0.16f,
                                   0.17f,  0.18f,  0.19f,  0.2f,   0.22f,  0.25f,  0.27f, 0.3f,   0.35f,
                                   0.4f,   0.45f,  0.5f,   0.55f,  0.6f,   0.7f,   0.8f,  0.9f,   1.0f};
        static const float sy[] = {0.1f,  0.13f, 0.15f, 0.17f, 0.2f,  0.22f, 0.24f, 0.26f, 0.28f, 0.3f,  0.34f, 0.36f,
                                   0.38f, 0.41f, 0.44f, 0.47f, 0.49f, 0.51f, 0.55f, 0.57f, 0.6f,  0.63f, 0.67f, 0.7f,
                                   0.72f, 0.73f, 0.75f, 0.77f, 0.78f, 0.79f, 0.8f,  0.82f, 0.85f, 0.86f, 0.88f, 0.9f,
                                   0.91f, 0.92f, 0.94f, 0.95f, 0.96f, 0.97f, 0.98f, 0.99f, 1.0f};
        static const float hx[] = {1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f,  4.5f,  5.0f,  5.5f,  6.0f,  6.5f,  7.0f,  7.5f,
                                   8.0f, 8.5f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f, 16.0f, 17.0f, 18.0f, 19.0f, 20.0f};
        static const float hy[] = {0.02f, 0.05f, 0.1f, 0.23f, 0.4f,  0.65f, 0.9f,  1.3f,  1.6f,  2.3f,
                                   3.1f,  3.9f,  4.7f, 6.5f,  8.0f,  10.0f, 13.0f, 17.0f, 21.0f, 28.0f,
                                   36.0f, 44.0f, 57.0f, 75.0f, 85.0f, 105.0f, 120.0f, 130.0f};
        // The counts are repeated as literals in the GXSpline calls below. A knot added to only
        // one array, or without changing the count, stops the build here instead of making a
        // spline read past an array.
        static_assert(std::size(ex) == 11 && std::size(ey) == 11);
        static_assert(std::size(sx) == 45 && std::size(sy) == 45);
        static_assert(std::size(hx) == 28 && std::size(hy) == 28);
        return ResponseCurves{GXSpline(ex, ey, 11), GXSpline(sx, sy, 45), GXSpline(hx, hy, 28)};
    }();
    return made;
}

// Fractions of a full turn to radians: 0.25 becomes 0.5 * pi, a quarter turn.
double turn(double value)
{
    return (value + value) * std::numbers::pi;
}

// An input of 1.585 lies halfway, (1.585 - 1.17) / 0.83 = 0.5, and the curve's answer there is
// scaled by pi. Nothing is clamped: a missing elevation arrives as 0 and asks the curve at about
// -1.41, outside its knots.
double elevation(double value)
{
    // The older range 1.17 to 2 onto the curve's 0 to 1, with the
    // single-precision constants the files were written against.
    const double low = double(1.17f);
    const double range = double(2.0f - 1.17f);
    return double(curves().elevation(float((value - low) / range))) * std::numbers::pi;
}

// A tenth of the curve's value: where the curve gives 0.9 the result is 0.09. The knots run from 1
// to 20, so inputs below 1 lie outside them.
double shine(double value)
{
    return double(0.1f * curves().shine(float(value)));
}

double spot(double value)
{
    return double(curves().spot(float(value)));
}

// Linear, with no curve: 2 becomes 0.05.
double border(double value)
{
    return value * double(0.025f);
}

// Replaces the value in place. A missing key reads as 0 and is inserted with the converted 0, so
// the key exists afterwards. Converting twice would scale twice, so each key may pass through here
// once per reading.
void convert(QVariantMap& dict, const QString& key, double (*conversion)(double))
{
    dict.insert(key, conversion(dict.value(key).toDouble()));
}

const QString kShaderVersion = QStringLiteral("version");
const QString kShaderIsImage = QStringLiteral("isImage");
const QString kShaderHighlights = QStringLiteral("miniSpecular");
const QString kShaderEnabled = QStringLiteral("enabled");

// The number keys of the ball itself, spelled exactly as the files store them. The same nine are
// converted one by one in readCustomShaderDictionaryFromFile; a key added to one place needs
// adding to the other, or it goes unchecked or unconverted.
const QStringList& shaderBallNumbers()
{
    static const QStringList keys{QStringLiteral("azimuth"),      QStringLiteral("elevation"),
                                  QStringLiteral("specShine"),    QStringLiteral("specSpot"),
                                  QStringLiteral("specBorder"),   QStringLiteral("diffiseShine"),
                                  QStringLiteral("diffuseSpot"),  QStringLiteral("diffuseBorder"),
                                  QStringLiteral("rotate")};
    return keys;
}

// The number keys inside one highlight entry, whose names differ from the ball's ("shine" here,
// "specShine" there).
const QStringList& shaderHighlightNumbers()
{
    static const QStringList keys{QStringLiteral("azimuth"), QStringLiteral("elevation"), QStringLiteral("shine"),
                                  QStringLiteral("spot"), QStringLiteral("border")};
    return keys;
}

// Kept apart from the numbers because a wrong colour is removed, while a wrong number is replaced
// with 0.
const QStringList& shaderBallColours()
{
    static const QStringList keys{QStringLiteral("colorSpec"), QStringLiteral("colorBall"),
                                  QStringLiteral("colorDiffuse")};
    return keys;
}

// What was dropped or replaced while a description was read: the first
// few problems word for word, the rest counted.
class ShaderReadingNotes
{
public:
    // The list is borrowed and must outlive this object, which still writes to it when destroyed.
    // It may be null; then nothing is collected.
    explicit ShaderReadingNotes(QStringList* out) : m_out(out) {}
    // The closing count appears only when the object goes out of scope, so the list is complete
    // only after that. With an empty list and 25 problems it ends with 20 notes and "5 more values
    // were dropped or replaced".
    ~ShaderReadingNotes()
    {
        if (m_more > 0 && m_out)
            m_out->append(QStringLiteral("%1 more values were dropped or replaced").arg(m_more));
    }
    void add(const QString& note)
    {
        if (!m_out)
            return;
        // The limit looks at the length of the list, not at what this object added: a second
        // reading into a list that already holds 20 lines adds only its count.
        if (m_out->size() < kShown)
            m_out->append(note);
        else
            ++m_more;
    }

private:
    static constexpr qsizetype kShown = 20;
    QStringList* m_out;
    qsizetype m_more = 0;
};

// Bool is deliberately not among these kinds, so a yes or no under a number key counts as wrong
// and becomes 0.
bool isShaderNumberType(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Text is cut to 40 characters to keep a note short. A number that is not finite prints as inf or
// nan, and an invalid value is named "none".
QString shaderValueText(const QVariant& value)
{
    if (isShaderNumberType(value))
        return QString::number(value.toDouble());
    if (value.typeId() == QMetaType::QString)
        return QStringLiteral("the text \"%1\"").arg(value.toString().left(40));
    return QStringLiteral("a value of kind %1")
        .arg(QString::fromLatin1(value.metaType().name() ? value.metaType().name() : "none"));
}

// A number of the description: kept when it is a finite number, else 0.
void checkShaderNumber(QVariantMap& values, const QString& key, const QString& where, ShaderReadingNotes& notes)
{
    const auto it = values.find(key);
    // An absent key stays absent and gives no note; only a value that is there can be wrong.
    if (it == values.end())
        return;
    if (isShaderNumberType(*it) && std::isfinite(it->toDouble()))
        return;
    notes.add(QStringLiteral("%1\"%2\" holds %3, not a finite number; it reads as 0")
                  .arg(where, key, shaderValueText(*it)));
    *it = 0.0;
}

// A colour of the description: archived data, else none (the default
// colour).
void checkShaderColour(QVariantMap& values, const QString& key, const QString& where, ShaderReadingNotes& notes)
{
    const auto it = values.find(key);
    if (it == values.end() || it->typeId() == QMetaType::QByteArray)
        return;
    notes.add(QStringLiteral("%1\"%2\" holds %3, not a colour; the default colour is used")
                  .arg(where, key, shaderValueText(*it)));
    // Erased only after the note is made, because the note still reads the value through the
    // iterator.
    values.erase(it);
}

// Counts from 1 for the reader: index 0 gives "highlight 1: ".
QString highlightPlace(qsizetype index)
{
    return QStringLiteral("highlight %1: ").arg(index + 1);
}

// Runs before and after the conversion of older values. It expects the highlight list to hold
// dictionaries only; any other entry would turn into an empty dictionary through toMap.
void checkShaderNumbers(QVariantMap& dict, ShaderReadingNotes& notes)
{
    for (const QString& key : shaderBallNumbers())
        checkShaderNumber(dict, key, QString(), notes);
    const auto highlights = dict.find(kShaderHighlights);
    if (highlights == dict.end() || highlights->typeId() != QMetaType::QVariantList)
        return;
    // toList and toMap give copies, so each changed entry is put back into the list and the list
    // back into the dictionary; without both steps the corrections would be lost.
    QVariantList entries = highlights->toList();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QVariantMap entry = entries.at(i).toMap();
        for (const QString& key : shaderHighlightNumbers())
            checkShaderNumber(entry, key, highlightPlace(i), notes);
        entries[i] = entry;
    }
    *highlights = entries;
}

} // namespace

// Works on a copy and leaves the given dictionary as it is. The highlight list is put in order
// before the numbers are checked, because the number check relies on its entries being
// dictionaries.
QVariantMap GXWorkspace::checkedShaderDescription(const QVariantMap& stored, QStringList* notesOut)
{
    ShaderReadingNotes notes(notesOut);
    QVariantMap dict = stored;
    if (const auto version = dict.find(kShaderVersion);
        version != dict.end() && !(isShaderNumberType(*version) && std::isfinite(version->toDouble()))) {
        notes.add(QStringLiteral("\"version\" holds %1, not a number; the description reads as the older form")
                      .arg(shaderValueText(*version)));
        // With the key gone, the reader no longer finds a version and takes the older scale, as
        // the note says.
        dict.erase(version);
    }
    // Yes/no values and numbers both pass. The text "true" is dropped, although toBool would read
    // it as true.
    if (const auto isImage = dict.find(kShaderIsImage);
        isImage != dict.end() && isImage->typeId() != QMetaType::Bool && !isShaderNumberType(*isImage)) {
        notes.add(QStringLiteral("\"isImage\" holds %1, not yes or no; the description reads as a colour ball")
                      .arg(shaderValueText(*isImage)));
        dict.erase(isImage);
    }
    for (const QString& key : shaderBallColours())
        checkShaderColour(dict, key, QString(), notes);

    if (const auto highlights = dict.find(kShaderHighlights); highlights != dict.end()) {
        if (highlights->typeId() != QMetaType::QVariantList) {
            notes.add(QStringLiteral("\"miniSpecular\" holds %1, not a list; the ball has no further highlights")
                          .arg(shaderValueText(*highlights)));
            *highlights = QVariantList();
        }
        // Within this block the name means the stored highlights and hides the parameter. The copy
        // is needed because the original list is overwritten below.
        const QVariantList stored = highlights->toList();
        if (stored.size() > kMaximumShaderHighlights)
            notes.add(QStringLiteral("only the first %1 of %2 highlights are read")
                          .arg(kMaximumShaderHighlights)
                          .arg(stored.size()));
        QVariantList kept;
        // The limit counts stored entries, not kept ones: an entry left out among the first ones
        // is not made up for by a later one.
        for (qsizetype i = 0; i < std::min(stored.size(), kMaximumShaderHighlights); ++i) {
            if (stored.at(i).typeId() != QMetaType::QVariantMap) {
                notes.add(QStringLiteral("%1holds %2, not a dictionary; it is left out")
                              .arg(highlightPlace(i), shaderValueText(stored.at(i))));
                continue;
            }
            QVariantMap entry = stored.at(i).toMap();
            checkShaderColour(entry, QStringLiteral("color"), highlightPlace(i), notes);
            // A missing "enabled" is left missing; a value of the wrong kind, or a number that is
            // not finite, is set to 1.
            if (const auto enabled = entry.find(kShaderEnabled);
                enabled != entry.end() && enabled->typeId() != QMetaType::Bool
                && !(isShaderNumberType(*enabled) && std::isfinite(enabled->toDouble()))) {
                notes.add(QStringLiteral("%1\"enabled\" holds %2, not a number; the highlight is on")
                              .arg(highlightPlace(i), shaderValueText(*enabled)));
                *enabled = qint64(1);
            }
            kept.append(entry);
        }
        *highlights = kept;
    }
    checkShaderNumbers(dict, notes);
    return dict;
}

// An empty dictionary means the file was too large, could not be opened or did not hold a
// dictionary; in these cases notesOut is left untouched.
QVariantMap GXWorkspace::readCustomShaderDictionaryFromFile(const QString& path, QStringList* notesOut)
{
    QFile file(path);
    if (file.size() > kMaximumDescriptionSize || !file.open(QIODevice::ReadOnly))
        return QVariantMap();
    const QVariant read = dictionaryFromXMLData(file.readAll());
    if (read.typeId() != QMetaType::QVariantMap)
        return QVariantMap();
    // A list of its own, so that the limit on notes counts this file's problems alone and the log
    // below does not repeat what the caller's list already held.
    QStringList notes;
    QVariantMap dict = checkedShaderDescription(read.toMap(), &notes);
    // Image shaders and versions above 1 already use the newer scale. A description with version
    // 1, or with none, is converted unless isImage is true.
    const bool current = dict.value(kShaderIsImage).toBool()
                         || (dict.contains(kShaderVersion) && dict.value(kShaderVersion).toLongLong() > 1);
    if (!current) {
        convert(dict, QStringLiteral("azimuth"), turn);
        convert(dict, QStringLiteral("elevation"), elevation);
        convert(dict, QStringLiteral("specShine"), shine);
        convert(dict, QStringLiteral("specSpot"), spot);
        convert(dict, QStringLiteral("specBorder"), border);
        // The older files spell the diffuse shine so.
        convert(dict, QStringLiteral("diffiseShine"), shine);
        convert(dict, QStringLiteral("diffuseSpot"), spot);
        convert(dict, QStringLiteral("diffuseBorder"), border);
        convert(dict, QStringLiteral("rotate"), turn);
        QVariantList speculars;
        // Without stored highlights this loops over an empty list, and the key is still inserted
        // below, so a converted description has it in every case.
        for (const QVariant& entry : dict.value(kShaderHighlights).toList()) {
            QVariantMap specular = entry.toMap();
            convert(specular, QStringLiteral("azimuth"), turn);
            convert(specular, QStringLiteral("elevation"), elevation);
            convert(specular, QStringLiteral("shine"), shine);
            convert(specular, QStringLiteral("spot"), spot);
            convert(specular, QStringLiteral("border"), border);
            speculars.append(specular);
        }
        dict.insert(kShaderHighlights, speculars);
        // A value beyond the older scale's range can overflow on the way.
        ShaderReadingNotes converted(&notes);
        // A result that is no longer finite becomes 0 here. The count of further problems is added
        // when this block closes, in time for the log loop below.
        checkShaderNumbers(dict, converted);
    }
    for (const QString& note : std::as_const(notes))
        qCWarning(lcEnvironment).noquote() << "shader file" << QFileInfo(path).fileName() + QLatin1Char(':') << note;
    if (notesOut)
        notesOut->append(notes);
    return dict;
}
