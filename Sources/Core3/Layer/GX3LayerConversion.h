#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

class GX3Layer;
class GX3TextDataSource;

// A layer turned from 2D to 3D and back, and a text layer split into its letters.
struct GX3LayerConversion
{
    // ---- 2D/3D conversion and letter splitting ----

    // A range of the text's characters, counted as the text counts them
    // (UTF-16 code units).
    struct CharacterRange
    {
        qsizetype location = 0;
        qsizetype length = 0;
    };
    using LayerList = std::vector<std::unique_ptr<GX3Layer>>;

    // Turns the layer into a 3D layer or back, in place, keeping its frame
    // size. To 3D, text stays text; other content becomes a plain path of its
    // current 2D outline, envelope warp included (content without an outline,
    // a picture, stays 2D). Back to 2D the envelope starts afresh. Both sides'
    // members stay in memory afterwards; is3D() picks the live one.
    static void convert2D3D(GX3Layer& layer);
    // The content source when it is text, else null.
    static GX3TextDataSource* compatibleTextDataSource(const GX3Layer& layer);
    // A 2D text layer of at least two characters.
    static bool canBeSplittedIntoLetters(const GX3Layer& layer);
    // Whether the letters of a split can stay text: the layer is not bent
    // (no spline envelope, first factor practically 0, and the second
    // factor practically 0 unless the kind ignores it), turned or mirrored.
    static bool canBeSplittedIntoLettersSavingLetters(const GX3Layer& layer);
    // One new layer per visible letter, in text order, each a copy of this
    // layer sized and placed over its letter's outline and titled after it;
    // letters stay text when canBeSplittedIntoLettersSavingLetters(), else
    // become plain paths. Nothing when the layer cannot be split. This layer
    // is not changed; the caller puts the new layers in its place.
    static std::optional<LayerList> splitIntoLetters(const GX3Layer& layer);
    // The layers for the text before the range (when there is any), for the
    // range, and after it (when there is any), in that order. Nothing
    // without a text source, for a range beyond the text, or when the layer
    // cannot be split. Parts that show nothing (only spaces) give no layer.
    static std::optional<LayerList> splitIntoLettersWithRange(const GX3Layer& layer, CharacterRange range);
    // A copy of the layer that shows only the characters of the range,
    // placed where they stood, so that the layers of consecutive ranges
    // together replace this one. The copy keeps the range's text when the
    // letters can stay text and the range stays on one line; otherwise it
    // holds the outline of those characters as a plain path. Null for a
    // layer that is not a 2D text layer, a range outside the text or one
    // without a visible character.
    static std::unique_ptr<GX3Layer> extractLayerWithLettersRange(const GX3Layer& layer, CharacterRange range);
    // The title of a layer made from a letter: Layer 'A'.
    static QString letterLayerTitle(const QString& letter);
};
