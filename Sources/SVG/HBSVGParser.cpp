/*
 * Streams SVG bytes through QXmlStreamReader and collects shapes, gradients, the view box and the
 * key colour. parse() clears earlier results, then passes element starts and ends to
 * startElement() and endElement(), which leave the building of shapes, gradients and stops to
 * HBStyledPathFactory. Two flags carry state between these events: one sends stops to the gradient
 * being read, the other keeps a key mark pending until a shape comes. Whatever goes wrong ends up
 * as text in m_errorString, and parse() succeeds only if that is empty.
 */
#include "Sources/SVG/HBSVGParser.h"

#include "Platform/Foundation/DeviceReading.h"
#include "Platform/Foundation/ApplicationFolders.h"
#include "Sources/SVG/HBScanner.h"
#include "Sources/SVG/HBStyledPathFactory.h"
#include "Sources/SVG/SVGLogging.h"

#include <QFile>
#include <QLoggingCategory>
#include <QXmlStreamReader>

namespace {

const QString kSvg = QStringLiteral("svg");
const QString kStop = QStringLiteral("stop");
const QString kLinearGradient = QStringLiteral("linearGradient");
const QString kRadialGradient = QStringLiteral("radialGradient");

Result<QByteArray> readFile(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return Result<QByteArray>::failure(QStringLiteral("Cannot open %1: %2").arg(filePath, file.errorString()));
    if (file.size() > HBSVGParser::kMaximumInputSize)
        return Result<QByteArray>::failure(QStringLiteral("%1 is too large for an SVG drawing").arg(filePath));
    const QByteArray data = DeviceReading::readAtMost(file, HBSVGParser::kMaximumInputSize);
    // The size reported before can fall short of what the read delivers, for instance when the
    // file grows in between, so the limit is tested again on the bytes in hand.
    if (data.size() > HBSVGParser::kMaximumInputSize)
        return Result<QByteArray>::failure(QStringLiteral("%1 is too large for an SVG drawing").arg(filePath));
    return data;
}

// A bracket anywhere in the declaration's text is enough, so even an empty internal subset is
// refused.
bool hasInternalSubset(const QXmlStreamReader& xml)
{
    // Entities can only be declared inside the brackets of a document type
    // declaration; a plain "<!DOCTYPE svg PUBLIC ...>" line, which most
    // exported drawings carry, declares nothing and is never fetched.
    return xml.text().contains(QLatin1Char('[')) || !xml.entityDeclarations().isEmpty()
           || !xml.notationDeclarations().isEmpty();
}

} // namespace

HBSVGParser::HBSVGParser(QByteArray svgData)
    : m_data(std::move(svgData))
{
}

HBSVGParser HBSVGParser::parserWithSVGDocument(const QString& filePath)
{
    Result<QByteArray> data = readFile(filePath);
    // On failure the parser gets no bytes but a reason; parse() recognises exactly this pair.
    HBSVGParser parser(data ? std::move(data).value() : QByteArray());
    if (!data)
        parser.m_errorString = data.error();
    return parser;
}

std::optional<std::vector<HBStyledPath>> HBSVGParser::parseFileNamed(const QString& name)
{
    const QString path = ApplicationFolders::resourcePath(name + QStringLiteral(".svg"));
    if (path.isEmpty())
        return std::nullopt;
    HBSVGParser parser = parserWithSVGDocument(path);
    if (!parser.parse())
        return std::nullopt;
    // A drawing without shapes gives an empty list, which is distinct from the nullopt of a
    // failure.
    return parser.paths();
}

bool HBSVGParser::parse()
{
    // A parser made over an unreadable file already knows why it fails.
    if (!m_errorString.isEmpty() && m_data.isEmpty()) {
        // Going on would clear that reason and report the empty input as an XML error instead.
        qCWarning(lcSVG).noquote() << "parserError:" << m_errorString;
        return false;
    }
    // A second run must start clean: old shapes would otherwise be listed twice, and a gradient
    // flag left set by an error inside a gradient would swallow the shapes that follow.
    m_errorString.clear();
    m_paths.clear();
    m_gradients.clear();
    m_viewBox = QRectF();
    m_keyColor.reset();
    m_hasRoot = false;
    m_isStartGradient = false;
    m_isStartKeyColor = false;

    if (m_data.size() > kMaximumInputSize) {
        m_errorString = QStringLiteral("The SVG data is too large");
    } else {
        QXmlStreamReader xml(m_data);
        // Names are then compared as written, prefix included, and a prefix nobody declared is not
        // an error.
        xml.setNamespaceProcessing(false);
        int depth = 0;
        // raiseError() only marks the reader; the loop ends when this test sees the mark.
        while (!xml.atEnd() && !xml.hasError()) {
            switch (xml.readNext()) {
            case QXmlStreamReader::DTD:
                // A document type declaration precedes the root element, so a refusal here comes
                // before any shape is read.
                if (hasInternalSubset(xml))
                    xml.raiseError(QStringLiteral("Document type declarations with entity or other declarations "
                                                  "are not accepted"));
                break;
            case QXmlStreamReader::EntityReference:
                // Only undeclared entities could get here; they are never resolved.
                xml.raiseError(QStringLiteral("Entity references are not accepted"));
                break;
            case QXmlStreamReader::StartElement: {
                // The root counts as depth 1, so an element at depth 512 is still read and one at
                // 513 is refused.
                if (++depth > kMaximumNestingDepth) {
                    xml.raiseError(QStringLiteral("Elements are nested more than %1 deep").arg(kMaximumNestingDepth));
                    break;
                }
                HBAttributes attributes;
                const QXmlStreamAttributes xmlAttributes = xml.attributes();
                attributes.reserve(xmlAttributes.size());
                for (const QXmlStreamAttribute& attribute : xmlAttributes)
                    attributes.insert(attribute.qualifiedName().toString(), attribute.value().toString());
                startElement(xml.qualifiedName().toString(), attributes);
                break;
            }
            case QXmlStreamReader::EndElement:
                // A self-closing element reports an end as well, so each counted start is taken
                // back.
                --depth;
                endElement(xml.qualifiedName().toString());
                break;
            default:
                // Character data, comments and processing instructions carry
                // nothing the drawing uses.
                break;
            }
        }
        if (xml.hasError())
            m_errorString = QStringLiteral("%1 (line %2, column %3)")
                                .arg(xml.errorString())
                                .arg(xml.lineNumber())
                                .arg(xml.columnNumber());
    }
    if (!m_errorString.isEmpty()) {
        qCWarning(lcSVG).noquote() << "parserError:" << m_errorString;
        return false;
    }
    return true;
}

void HBSVGParser::startElement(const QString& elementName, const HBAttributes& attributes)
{
    if (elementName == kSvg) {
        // Only the root's view box places the drawing; nested drawings are
        // not read as such.
        if (!m_hasRoot)
            readViewBox(attributes);
        // Set even if the root has no view box, so that a nested drawing's box cannot take its
        // place. Returning here also keeps the id of an svg element out of the key test below.
        m_hasRoot = true;
        return;
    }
    // Until the gradient ends, only its stops are used; shapes inside it are dropped and ids there
    // cannot mark the key colour.
    if (m_isStartGradient) {
        if (elementName == kStop && !m_gradients.empty())
            m_gradients.back().addStop(HBStyledPathFactory::gradientStopFromName(elementName, attributes));
        return;
    }
    if (elementName == kLinearGradient || elementName == kRadialGradient) {
        if (auto gradient = HBStyledPathFactory::gradientFromElementName(elementName, attributes)) {
            m_gradients.push_back(std::move(*gradient));
            // Set only once a gradient is stored, so the stops that follow have one to go to.
            m_isStartGradient = true;
        }
        return;
    }
    std::optional<HBStyledPath> shape = HBStyledPathFactory::styledPathFromElementName(elementName, attributes);
    if (shape)
        m_paths.push_back(std::move(*shape));
    // The key mark: an element whose id contains "key" names the key colour,
    // its own fill or, for a group, that of the next shape.
    if (attributes.value(QStringLiteral("id")).contains(QLatin1String("key"), Qt::CaseInsensitive))
        m_isStartKeyColor = true;
    // The shape has been moved into the list, but the optional still tells that there was one; its
    // colour has to come from the list. A group with the id "Key-area" leaves the flag set until
    // the next shape supplies its fill. A later mark replaces an earlier key colour, and a marked
    // shape without a fill colour leaves none.
    if (shape && m_isStartKeyColor) {
        m_keyColor = m_paths.back().fillColor();
        m_isStartKeyColor = false;
    }
}

void HBSVGParser::endElement(const QString& elementName)
{
    if (elementName == kLinearGradient || elementName == kRadialGradient)
        m_isStartGradient = false;
}

void HBSVGParser::readViewBox(const HBAttributes& attributes)
{
    // Without the attribute the view box stays null, as parse() set it, and the document uses the
    // bounds of its shapes.
    const auto found = attributes.constFind(QStringLiteral("viewBox"));
    if (found == attributes.constEnd())
        return;
    // Four numbers separated by white space; reading stops at anything else
    // (a comma included) and the numbers not read stay 0.
    HBScanner scanner(*found);
    // For "5 5 24" the height stays 0; for "5,5,24,24" only the first 5 is read, which leaves a
    // box without size.
    double numbers[4] = {0.0, 0.0, 0.0, 0.0};
    for (double& number : numbers) {
        const auto value = scanner.scanDouble();
        if (!value)
            break;
        number = *value;
    }
    // Width and height are tested, while a negative x or y is valid and merely moves the origin.
    // An ignored box stays null, just like a missing one.
    if (numbers[2] < 0.0 || numbers[3] < 0.0) {
        qCWarning(lcSVG) << "View box with a negative size ignored";
        return;
    }
    m_viewBox = QRectF(numbers[0], numbers[1], numbers[2], numbers[3]);
}
