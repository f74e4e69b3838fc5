// The document's preparation of an AI service request.

#include "Sources/Core3/Document/GX3Document.h"

#include "Sources/Core3/AI/AILogging.h"
#include "Sources/Core3/AI/GXAIStore.h"
#include "Sources/Core3/Document/GX3DocumentExport.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExportImage.h"

#include <QPainter>

namespace {

// Pictures go to the service as JPEG at this quality.
constexpr double kAIRequestJpegQuality = 0.95;

// Base64 in lines of 64 characters separated by CR LF.
QString aiRequestBase64Lines(const QByteArray& data)
{
    const QByteArray text = data.toBase64();
    QByteArray out;
    // Leaves room for two extra characters per line of 64. For 100 bytes the text has 136
    // characters, in lines of 64, 64 and 8; two breaks make 140.
    out.reserve(text.size() + text.size() / 32 + 2);
    for (qsizetype i = 0; i < text.size(); i += 64) {
        // The break goes before every line but the first, so the text does not end with one.
        if (i)
            out += "\r\n";
        out += text.mid(i, 64);
    }
    return QString::fromLatin1(out);
}

// The platform's integer reading of a text: leading blanks, a sign, digits;
// 0 without digits, held at the ends of the range.
qint64 aiRequestLeadingInteger(const QString& text)
{
    // " -42abc" reads as −42 and "abc" as 0: reading stops at the first character that does not
    // fit.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        const int digit = text.at(i).unicode() - '0';
        // Tested before multiplying, because signed overflow is undefined. The digits of the
        // smallest value also exceed the positive range and leave here, with the right result.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// Puts a layer's depth range and drawing mode back however the render ends.
class AIRequestDepthRangeGuard
{
public:
    // Notes the layer's settings on creation, so it must be made before any of them is changed.
    explicit AIRequestDepthRangeGuard(GX3Layer* layer)
        : m_layer(layer), m_min(layer->depthMapMin()), m_max(layer->depthMapMax()), m_mode(layer->drawingMode())
    {
    }
    ~AIRequestDepthRangeGuard()
    {
        m_layer->setDrawingMode(m_mode);
        m_layer->setDepthMapMin(m_min);
        m_layer->setDepthMapMax(m_max);
    }
    // A copy would put the values back a second time.
    AIRequestDepthRangeGuard(const AIRequestDepthRangeGuard&) = delete;
    AIRequestDepthRangeGuard& operator=(const AIRequestDepthRangeGuard&) = delete;

private:
    // Not owned; the layer must outlive the guard.
    GX3Layer* m_layer;
    float m_min;
    float m_max;
    qint32 m_mode;
};

} // namespace

// Turns the wizard's parameters into the service's request map; it sends nothing. Plain values are
// read first, then three optional switches adjust them in a fixed order in which later ones win,
// and the pictures are added last. The layer serves only to draw a depth picture when a custom
// mask is asked for without one, and may be null.
QVariantMap GX3Document::prepareLayerForAIRequest(GX3Layer* layer, const QVariantMap& params)
{
    const float guidance = params.value(QStringLiteral("guidance_scale")).toFloat();
    const int steps = params.value(QStringLiteral("sampling_steps")).toInt();
    const QString seedText = params.value(QStringLiteral("seed")).toString();
    // No text means −1, while text without a leading number means 0.
    const qint64 seed = seedText.isEmpty() ? -1 : aiRequestLeadingInteger(seedText);

    // The style preset's prompt follows the user's.
    QString prompt = params.value(QStringLiteral("prompt")).toString();
    double styleWeight = 1.0;
    const QString styleName = params.value(QStringLiteral("style_name")).toString();
    // The style counts only when it is switched on, named and known to the store; otherwise the
    // prompt stays as typed and the weight stays 1.
    if (params.value(QStringLiteral("use_style")).toBool() && !styleName.isEmpty() && m_aiStore
        && m_aiStore->aiStyles().contains(styleName)) {
        const float weight = params.value(QStringLiteral("style_amount")).toFloat();
        styleWeight = double(weight);
        const QString stylePrompt = m_aiStore->aiStyles().value(styleName).toMap().value(QStringLiteral("prompt")).toString();
        // The prompt "a cat" with the style prompt "ink" at 0.5 becomes "a cat, (ink)0.500000".
        // Both values are filled in by one arg() call, so a percent sign followed by a digit
        // inside the style prompt is not taken for a placeholder.
        prompt += QStringLiteral(", (%1)%2").arg(stylePrompt, QString::number(double(weight), 'f', 6));
    }

    double shapeScale = params.value(QStringLiteral("controlnet_scale")).toDouble();
    double strength = params.value(QStringLiteral("strength")).toDouble();
    bool depth = params.value(QStringLiteral("depth_check")).toBool();
    bool edge = params.value(QStringLiteral("canny_check")).toBool();
    bool segment = params.value(QStringLiteral("segment_control")).toBool();
    bool preprocessing = params.value(QStringLiteral("use_preprocessing")).toBool();
    bool promptOnly = params.value(QStringLiteral("prompt_only")).toBool();
    bool sendDesign = false;

    const QString imageAsInput = QStringLiteral("use_image_as_input");
    // Presence and value are separate for this switch and the next two: an absent key leaves the
    // values read above, while a false one turns its influence off.
    if (params.contains(imageAsInput)) {
        sendDesign = true;
        if (!params.value(imageAsInput).toBool()) {
            shapeScale = 0.0;
            promptOnly = true;
            depth = edge = segment = preprocessing = false;
            sendDesign = false;
        }
    }
    const QString keepShape = QStringLiteral("use_keep_original_shape");
    if (params.contains(keepShape)) {
        if (params.value(keepShape).toBool()) {
            sendDesign = true;
            // Keeping the shape needs at least one of the three controls, so segmentation steps in
            // when none is chosen.
            if (!depth && !edge && !segment)
                segment = true;
        } else {
            shapeScale = 0.0;
            depth = edge = segment = false;
        }
    }
    const QString sourceStyle = QStringLiteral("use_source_design_style");
    if (params.contains(sourceStyle)) {
        if (params.value(sourceStyle).toBool()) {
            promptOnly = false;
            sendDesign = true;
        } else {
            // Leaves sendDesign alone: the design still goes along if an earlier switch asked for
            // it.
            strength = 0.0;
            promptOnly = true;
        }
    }

    QVariantMap request{
        {QStringLiteral("prompt"), prompt},
        {QStringLiteral("negative_prompt"), params.value(QStringLiteral("negative_prompt")).toString()},
        {QStringLiteral("guidance_scale"), double(guidance)},
        {QStringLiteral("width"), double(m_size.width())},
        {QStringLiteral("height"), double(m_size.height())},
        {QStringLiteral("num_inference_steps"), steps},
        {QStringLiteral("num_outputs"), params.value(QStringLiteral("num_images")).toInt()},
        {QStringLiteral("scheduler"), params.value(QStringLiteral("scheduler_name")).toString()},
        {QStringLiteral("controlnet_conditioning_scale"), shapeScale},
        {QStringLiteral("strength"), strength},
        {QStringLiteral("use_cn_depth"), depth},
        {QStringLiteral("use_cn_canny"), edge},
        {QStringLiteral("use_cn_segment"), segment},
        {QStringLiteral("use_cn_segment_preprocessing"), preprocessing},
        {QStringLiteral("use_lineart"), params.value(QStringLiteral("qrmonster_check")).toBool()},
        {QStringLiteral("use_custom_mask"), params.value(QStringLiteral("custom_mask_check")).toBool()},
        {QStringLiteral("use_refiner"), params.value(QStringLiteral("use_refiner")).toBool()},
        {QStringLiteral("refiner_koef"), params.value(QStringLiteral("refiner_percentage")).toDouble()},
        {QStringLiteral("style_amount"), styleWeight},
        {QStringLiteral("use_upscale"), params.value(QStringLiteral("use_upscale")).toBool()},
        {QStringLiteral("upscale_rate"), params.value(QStringLiteral("upscale_rate")).toInt()},
        {QStringLiteral("size_type"), params.value(QStringLiteral("size_type")).toInt()},
        {QStringLiteral("prompt_only"), promptOnly},
        {QStringLiteral("no_cache"), params.value(QStringLiteral("no_cache")).toBool()},
        {QStringLiteral("use_remove_background"), 1},
        {QStringLiteral("seed"), seed},
    };
    // Copied only when present, so that a missing one stays out of the request. The entries above
    // are always there, with an empty, zero or false value when the parameter is missing.
    for (const QString& copied : {QStringLiteral("sampler_name"), QStringLiteral("trevik_edition"),
                                  QStringLiteral("sampler_name_new")})
        if (params.contains(copied))
            request.insert(copied, params.value(copied));
    const bool inHouse = params.contains(QStringLiteral("trevik_edition"));
    // Logged before the pictures are added, which keeps their long base64 text out of the log. A
    // request with the edition key is not logged here.
    if (!inHouse)
        qCInfo(lcAI).noquote() << "Generate ai image with parameters:\n" << request;

    if (params.value(QStringLiteral("custom_mask_check")).toBool()) {
        QByteArray depthData = params.value(QStringLiteral("custom_depth_image_data")).toByteArray();
        // A depth picture supplied by the caller takes precedence; the layer is drawn only without
        // one.
        if (depthData.isEmpty() && layer) {
            // Lives to the end of this block, so the layer gets its settings back whether or not
            // the render gives a picture.
            const AIRequestDepthRangeGuard guard(layer);
            layer->setDepthMapMin(0.0f);
            layer->setDepthMapMax(1.0f);
            layer->setDrawingMode(GX3LayerExport::kDrawingModeDepthMap);
            const QRectF area(QPointF(0, 0), m_size);
            // Only this layer is rendered, over the whole document area at scale 1, so the depth
            // picture lines up with the document.
            const QList<GX3Layer*> one{layer};
            const QImage drawn = renderImageWithSize(m_size, 1.0, area, &one, area);
            if (!drawn.isNull()) {
                // JPEG has no transparency: the drawing goes over opaque black, so that places the
                // layer does not cover become black.
                QImage composed(drawn.size(), QImage::Format_RGB32);
                composed.fill(Qt::black);
                QPainter painter(&composed);
                painter.drawImage(0, 0, drawn);
                painter.end();
                depthData = GX3DocumentExport::encodedPicture(composed, GX3DocumentExport::typeJPEG,
                                                              kAIRequestJpegQuality);
            }
        }
        // When no depth picture could be had, the key is left out with a warning, and the request
        // is still returned.
        if (!depthData.isEmpty())
            request.insert(QStringLiteral("image_depth"), aiRequestBase64Lines(depthData));
        else
            qCWarning(lcAI) << "no image_depth data!!!";
    } else
        request.insert(QStringLiteral("image_depth"), QString(QLatin1String("")));

    // Reflects the outcome of all three switches above.
    if (sendDesign) {
        QByteArray designData = params.value(QStringLiteral("imageData")).toByteArray();
        // As with the depth picture, supplied data comes first; otherwise the whole document is
        // rendered at a resolution of 72.
        if (designData.isEmpty()) {
            const QImage bitmap = GX3DocumentExport::bitmapDocumentImageWithResolution(*this, 72.0);
            if (!bitmap.isNull())
                designData = GX3DocumentExport::encodedPicture(bitmap, GX3DocumentExport::typeJPEG,
                                                               kAIRequestJpegQuality);
        }
        // A failed render or encoding also leaves this key out and does not stop the request.
        if (!designData.isEmpty())
            request.insert(QStringLiteral("image"), aiRequestBase64Lines(designData));
        else
            qCWarning(lcAI) << "no image data!!!";
    } else
        request.insert(QStringLiteral("image"), QString(QLatin1String("")));
    return request;
}
