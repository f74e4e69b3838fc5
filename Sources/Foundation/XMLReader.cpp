#include "Sources/Foundation/XMLReader.h"

#include <QXmlStreamReader>

Result<QVariantMap> XMLReader::dictionaryForXMLData(const QByteArray& data, int options)
{
    XMLReader reader;
    return reader.objectWithData(data, options);
}

Result<QVariantMap> XMLReader::dictionaryForXMLString(const QString& string, int options)
{
    return dictionaryForXMLData(string.toUtf8(), options);
}

Result<QVariantMap> XMLReader::objectWithData(const QByteArray& data, int options)
{
    m_dictionaryStack = {QVariantMap()};
    m_elementNames.clear();
    m_textInProgress.clear();
    m_errorPointer.clear();

    if (data.size() > maximumDataSize) {
        parseError(QStringLiteral("XML data larger than %1 MiB").arg(maximumDataSize / (1024 * 1024)));
        return Result<QVariantMap>::failure(m_errorPointer);
    }

    const bool localNames = options & ProcessNamespaces;
    QXmlStreamReader parser(data);
    parser.setNamespaceProcessing(localNames);
    // Entity declarations are refused below; this is a second fence against
    // expansion bombs.
    parser.setEntityExpansionLimit(0);

    auto fail = [&](const QString& message) {
        parseError(QStringLiteral("line %1, column %2: %3")
                       .arg(parser.lineNumber())
                       .arg(parser.columnNumber())
                       .arg(message));
        return Result<QVariantMap>::failure(m_errorPointer);
    };

    while (!parser.atEnd()) {
        switch (parser.readNext()) {
        case QXmlStreamReader::StartElement:
            if (m_elementNames.size() >= maximumDepth)
                return fail(QStringLiteral("elements nested deeper than %1 levels").arg(maximumDepth));
            elementStart(localNames ? parser.name().toString() : parser.qualifiedName().toString(),
                         parser.attributes(), localNames);
            break;
        case QXmlStreamReader::EndElement:
            elementEnd();
            break;
        case QXmlStreamReader::Characters:
            // Plain text and CDATA sections alike are character data.
            charactersFound(parser.text());
            break;
        case QXmlStreamReader::DTD:
            // A document type may name an outside definition (never fetched)
            // but may not declare entities: their expansion is how a few
            // bytes become gigabytes, or how a file or address gets read.
            if (!parser.entityDeclarations().isEmpty())
                return fail(QStringLiteral("entity declarations are not accepted"));
            break;
        case QXmlStreamReader::EntityReference:
            return fail(QStringLiteral("reference to the unresolved entity \"%1\"").arg(parser.name()));
        case QXmlStreamReader::Invalid:
            return fail(parser.errorString());
        default:
            // Comments, processing instructions, the XML declaration.
            break;
        }
    }
    if (parser.hasError())
        return fail(parser.errorString());
    if (m_dictionaryStack.size() != 1 || m_dictionaryStack.front().isEmpty())
        return fail(QStringLiteral("the document has no element"));
    return m_dictionaryStack.front();
}

void XMLReader::elementStart(const QString& name, const QXmlStreamAttributes& attributes, bool localNames)
{
    QVariantMap dictionary;
    for (const QXmlStreamAttribute& attribute : attributes) {
        const QString attributeName =
            localNames ? attribute.name().toString() : attribute.qualifiedName().toString();
        dictionary.insert(attributeName, attribute.value().toString());
    }
    // The new dictionary joins its parent when the element ends: the parent
    // holds values, not references, so the child must be complete first.
    // Siblings still end in document order, so lists keep that order.
    m_dictionaryStack.append(dictionary);
    m_elementNames.append(name);
}

void XMLReader::elementEnd()
{
    if (!m_textInProgress.isEmpty()) {
        // Stored even when only white space was collected (the line break
        // before the end tag of a pretty-printed element).
        m_dictionaryStack.back().insert(QStringLiteral("text"), m_textInProgress.trimmed());
        m_textInProgress.clear();
    }
    const QVariantMap dictionary = m_dictionaryStack.takeLast();
    const QString name = m_elementNames.takeLast();

    QVariantMap& parent = m_dictionaryStack.back();
    const auto existing = parent.find(name);
    if (existing == parent.end()) {
        parent.insert(name, dictionary);
    } else if (existing->typeId() == QMetaType::QVariantList) {
        QVariantList list = existing->toList();
        list.append(dictionary);
        *existing = list;
    } else {
        *existing = QVariantList{*existing, dictionary};
    }
}

void XMLReader::charactersFound(QStringView characters)
{
    m_textInProgress.append(characters);
}

void XMLReader::parseError(const QString& message)
{
    m_errorPointer = message;
}
