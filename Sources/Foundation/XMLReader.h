#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class QXmlStreamAttributes;

// Turns an XML document into nested dictionaries, so that callers walk it by
// element names instead of handling parser events:
//  - the root dictionary has one entry, the document element's name -> its
//    dictionary;
//  - an element's dictionary holds its attributes (name -> value string), one
//    entry per child element name (the child's dictionary, or a list of the
//    dictionaries, in document order, when two or more children share the
//    name) and "text" -> its character data, trimmed at both ends;
//  - character data is collected from the previous element end up to the next
//    one, so text before a child element goes to that child ("hello<b>x</b>"
//    gives b "text" -> "hellox");
//  - an attribute and a child element of the same name make a list of the
//    attribute's string and the child's dictionary.
//
// The reader reads what comes from outside (storage listings), so it resolves
// no entities of any kind beyond the five predefined ones and character
// references: a document type that declares entities, or a reference to an
// undeclared one, is refused, and nothing is ever fetched from the network or
// a file. Input size and nesting depth are bounded.
//
// One reader serves one parse on the calling thread; the class functions make
// a fresh reader each time, so parses may run on several threads at once.
class XMLReader
{
public:
    // Option bits; 0 gives the parser's defaults.
    enum Option : int {
        // Element and attribute names are local names and namespace
        // declarations are not attributes; otherwise names are taken as
        // written ("ns:item") and "xmlns" declarations are attributes.
        ProcessNamespaces = 1,
        // Prefix-mapping events are reported; the reader handles none, so
        // the dictionaries are the same.
        ReportNamespacePrefixes = 2,
        // Accepted for compatibility, never honoured: external entities are
        // not resolved (a document that would need them is refused).
        ResolveExternalEntities = 4,
    };

    // Bounds on what a parse accepts.
    static constexpr qsizetype maximumDataSize = 64 * 1024 * 1024;
    static constexpr int maximumDepth = 256;

    static Result<QVariantMap> dictionaryForXMLData(const QByteArray& data, int options = 0);
    // The same for the string's UTF-8 bytes.
    static Result<QVariantMap> dictionaryForXMLString(const QString& string, int options = 0);

    XMLReader() = default;

    // Parses the bytes; the root dictionary, or the parser's error ("line L,
    // column C: message"), which also stays in errorPointer().
    Result<QVariantMap> objectWithData(const QByteArray& data, int options = 0);

    // The root dictionary at the bottom, then one dictionary per element open
    // at this point of the parse, innermost last.
    const QList<QVariantMap>& dictionaryStack() const { return m_dictionaryStack; }
    // Character data collected since the last element end.
    const QString& textInProgress() const { return m_textInProgress; }
    // The error of the last parse; empty when it succeeded.
    const QString& errorPointer() const { return m_errorPointer; }

private:
    // Parser events.
    void elementStart(const QString& name, const QXmlStreamAttributes& attributes, bool localNames);
    void elementEnd();
    void charactersFound(QStringView characters);
    void parseError(const QString& message);

    QList<QVariantMap> m_dictionaryStack;
    // Names of the open elements, parallel to the stack above the root.
    QStringList m_elementNames;
    QString m_textInProgress;
    QString m_errorPointer;
};
