#pragma once

#include "Platform/Text/AttributedString.h"
#include "Sources/Core3/Content/GX3DataSource.h"

#include <QString>
#include <QVariantMap>

// The content of a text layer: a styled text turned into glyph outlines (one
// path per visible glyph, non-zero fill) at the text's own point sizes; the
// size outlines are asked for is not used, scaling is the data provider's.
class GX3TextDataSource : public GX3DataSource
{
    Q_OBJECT
    Q_PROPERTY(AttributedString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int textAlignment READ textAlignment NOTIFY textChanged)

public:
    static inline const QString key_text = QStringLiteral("text");
    static inline const QString key_customFontNames = QStringLiteral("Custom Font Names");

    // Paragraph alignment of the first character, in the platform's numbering.
    enum TextAlignment : int { AlignmentNatural = 0, AlignmentRight = 1, AlignmentCenter = 2 };

    explicit GX3TextDataSource(QObject* parent = nullptr);
    explicit GX3TextDataSource(const AttributedString& text, QObject* parent = nullptr);
    ~GX3TextDataSource() override;

    qint32 sourceType() const override;
    bool isEmpty() const override;
    bool isImageSource() const override;
    bool isTextSource() const override;

    AttributedString text() const;
    // Stores the text and invalidates the content.
    void setText(const AttributedString& text);

    // 2 centred, 1 right-aligned, 0 anything else (also no text or no
    // paragraph style), from the first character's paragraph style.
    int textAlignment() const;

    // Outline height of "Qj" in the first character's attributes over the
    // height of the text's outlines; 0 when either is not positive or the
    // text is empty. Cached until the outlines are made again.
    float oneStringHeightAspect() override;
    // The same against the outline of the text up to its first line break,
    // for reading older documents; never cached.
    float oneStringHeightAspectOldVersion() override;

    void updateCache() override;
    // The text's outlines are made at its own size, whatever size asks.
    bool outlinesFollowCacheSize() const override { return false; }

    // The base keys, "text" (keyed archive of the text) and, when not empty,
    // "Custom Font Names" (run start -> PostScript name of its font).
    QVariantMap serialize() const override;
    // Reads the text back and re-binds runs whose stored font name the text
    // system did not find to a document font or a downloaded web font of
    // that name. False (logged) for values of the wrong type or a text that
    // does not unarchive.
    bool deserialize(const QVariantMap& dictionary, double buildVersion) override;

signals:
    void textChanged();

private:
    // The text with the fonts its archive named, where only a font loaded
    // from a document or downloaded knows the name; the text itself when
    // nothing needs re-binding.
    static AttributedString reboundFonts(const AttributedString& text, const QVariantMap& fontNames);

    AttributedString m_text;
    float m_heightAspectCache = 0.0f;
};
