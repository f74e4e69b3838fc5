#pragma once

#include "Platform/Text/AttributedString.h"

#include <QString>
#include <QtGlobal>

class QTextDocument;

// The text inspector's view edits a layer's styled text as a QTextDocument.
// The two convert both ways without loss: every attribute of a run travels
// with its characters (typed characters take their neighbours'), and what
// the view draws follows the run's font, its kerning ("NSKern", in points,
// as absolute letter spacing), its paragraph's alignment ("NSParagraphStyle",
// a Qt::Alignment) and line-height multiple (as proportional line height).
// No colour is written into the view's text: it is drawn in the palette's
// text colour whatever colour the layer's text carries, and that colour
// comes back unchanged. Paragraph attributes are the paragraph's: those of
// its first character (its line break included) hold for all of it.
namespace GXTextConversion {

inline const QString kernAttributeName = QStringLiteral("NSKern");
// The paragraph's line-height multiple, a number; 0 or none is single
// spacing.
inline const QString lineHeightMultipleAttributeName = QStringLiteral("NSLineHeightMultiple");

// Replaces the document's content by the text.
void setDocumentText(QTextDocument& document, const AttributedString& text);
AttributedString attributedString(const QTextDocument& document);

// Alignments as the text inspector stores them, the codes of the alignment
// cells: 0 left, 1 right, 2 centre. The window's align command counts
// left, centre, right: alignTextTag maps its tag onto the stored code
// (-1 for a tag it does not know).
qint64 storedAlignmentForAlignTextTag(int tag);
Qt::Alignment alignmentForStoredCode(qint64 code);
// The stored code of an alignment (left for any other than right or centre).
qint64 storedCodeForAlignment(Qt::Alignment alignment);

} // namespace GXTextConversion
