/*
 * Gives the whole program one shared copy of each string constant through inline variables, with
 * the text laid out at compile time by QStringLiteral. CIFilter itself acts on few of them: the
 * name, display name and categories of a filter, the default of an input, and the output key. The
 * other attribute entries are stored and handed back as registered, with no check of their values.
 */
#pragma once

#include <QString>

// The keys of the imaging engine's filter interface: attribute dictionary
// entries, attribute types, categories and the common input keys. Their
// values are the strings that filter descriptions and inspectors exchange,
// so documents and panels can compare them as text.

// Attribute dictionary of a filter class.
inline const QString kCIAttributeFilterName = QStringLiteral("CIAttributeFilterName");
// localizedNameForFilterName() falls back to the registered name when this is missing or empty.
inline const QString kCIAttributeFilterDisplayName = QStringLiteral("CIAttributeFilterDisplayName");
// Read as a string list and compared as exact text. A filter without it is found only by a query
// that names no category.
inline const QString kCIAttributeFilterCategories = QStringLiteral("CIAttributeFilterCategories");
inline const QString kCIAttributeDescription = QStringLiteral("CIAttributeDescription");

// Attribute dictionary of one input.
inline const QString kCIAttributeClass = QStringLiteral("CIAttributeClass");
// Descriptive only as far as CIFilter goes: setValue() does not compare a value's type with it.
inline const QString kCIAttributeType = QStringLiteral("CIAttributeType");
// CIFilter does not clamp to this limit or the next: numberValue() returns a stored number outside
// them unchanged.
inline const QString kCIAttributeMin = QStringLiteral("CIAttributeMin");
inline const QString kCIAttributeMax = QStringLiteral("CIAttributeMax");
// Separate from the pair above, so a slider's range can differ from the stated limits.
inline const QString kCIAttributeSliderMin = QStringLiteral("CIAttributeSliderMin");
inline const QString kCIAttributeSliderMax = QStringLiteral("CIAttributeSliderMax");
// Sits inside the dictionary stored under the input's own key: {"inputRadius":
// {"CIAttributeDefault": 10}} makes setDefaults() set inputRadius to 10.
inline const QString kCIAttributeDefault = QStringLiteral("CIAttributeDefault");
// Not a substitute for the default: setDefaults() leaves an input with only this entry alone.
inline const QString kCIAttributeIdentity = QStringLiteral("CIAttributeIdentity");
inline const QString kCIAttributeName = QStringLiteral("CIAttributeName");
inline const QString kCIAttributeDisplayName = QStringLiteral("CIAttributeDisplayName");

// Attribute types.
inline const QString kCIAttributeTypeTime = QStringLiteral("CIAttributeTypeTime");
inline const QString kCIAttributeTypeScalar = QStringLiteral("CIAttributeTypeScalar");
inline const QString kCIAttributeTypeDistance = QStringLiteral("CIAttributeTypeDistance");
inline const QString kCIAttributeTypeAngle = QStringLiteral("CIAttributeTypeAngle");
// boolValue() reads such an input as a number, true for anything but 0.
inline const QString kCIAttributeTypeBoolean = QStringLiteral("CIAttributeTypeBoolean");
inline const QString kCIAttributeTypeInteger = QStringLiteral("CIAttributeTypeInteger");
inline const QString kCIAttributeTypeCount = QStringLiteral("CIAttributeTypeCount");
// vectorValue() accepts a CIVector or a QPointF for a point.
inline const QString kCIAttributeTypePosition = QStringLiteral("CIAttributeTypePosition");
inline const QString kCIAttributeTypeOffset = QStringLiteral("CIAttributeTypeOffset");
inline const QString kCIAttributeTypeRectangle = QStringLiteral("CIAttributeTypeRectangle");
inline const QString kCIAttributeTypeColor = QStringLiteral("CIAttributeTypeColor");
// The type does not make a colour opaque: colorValue() returns the stored alpha as it is.
inline const QString kCIAttributeTypeOpaqueColor = QStringLiteral("CIAttributeTypeOpaqueColor");
inline const QString kCIAttributeTypeImage = QStringLiteral("CIAttributeTypeImage");
inline const QString kCIAttributeTypeTransform = QStringLiteral("CIAttributeTypeTransform");

// Filter categories.
inline const QString kCICategoryDistortionEffect = QStringLiteral("CICategoryDistortionEffect");
inline const QString kCICategoryGeometryAdjustment = QStringLiteral("CICategoryGeometryAdjustment");
inline const QString kCICategoryCompositeOperation = QStringLiteral("CICategoryCompositeOperation");
inline const QString kCICategoryColorAdjustment = QStringLiteral("CICategoryColorAdjustment");
inline const QString kCICategoryColorEffect = QStringLiteral("CICategoryColorEffect");
inline const QString kCICategoryBlur = QStringLiteral("CICategoryBlur");
inline const QString kCICategoryGenerator = QStringLiteral("CICategoryGenerator");
inline const QString kCICategoryStylize = QStringLiteral("CICategoryStylize");
inline const QString kCICategoryTileEffect = QStringLiteral("CICategoryTileEffect");
inline const QString kCICategoryNonSquarePixels = QStringLiteral("CICategoryNonSquarePixels");
inline const QString kCICategoryStillImage = QStringLiteral("CICategoryStillImage");
inline const QString kCICategoryVideo = QStringLiteral("CICategoryVideo");
// Can be listed beside other categories; filterNamesInCategories() with this and kCICategoryBlur
// returns the filters that carry both.
inline const QString kCICategoryBuiltIn = QStringLiteral("CICategoryBuiltIn");

// Input and output keys.
inline const QString kCIOutputImageKey = QStringLiteral("outputImage");
// imageByApplyingFilter() sets this input itself from the image it is called on.
inline const QString kCIInputImageKey = QStringLiteral("inputImage");
inline const QString kCIInputBackgroundImageKey = QStringLiteral("inputBackgroundImage");
inline const QString kCIInputMaskImageKey = QStringLiteral("inputMaskImage");
inline const QString kCIInputShadingImageKey = QStringLiteral("inputShadingImage");
inline const QString kCIInputDisplacementImageKey = QStringLiteral("inputDisplacementImage");
// An input key serves twice: it names the value in setValue() and the input's dictionary in the
// class attributes.
inline const QString kCIInputRadiusKey = QStringLiteral("inputRadius");
inline const QString kCIInputScaleKey = QStringLiteral("inputScale");
inline const QString kCIInputAngleKey = QStringLiteral("inputAngle");
inline const QString kCIInputColorKey = QStringLiteral("inputColor");
inline const QString kCIInputIntensityKey = QStringLiteral("inputIntensity");
inline const QString kCIInputSaturationKey = QStringLiteral("inputSaturation");
inline const QString kCIInputBrightnessKey = QStringLiteral("inputBrightness");
inline const QString kCIInputContrastKey = QStringLiteral("inputContrast");
inline const QString kCIInputTransformKey = QStringLiteral("inputTransform");
inline const QString kCIInputExtentKey = QStringLiteral("inputExtent");

// Sampler options.
inline const QString kCISamplerWrapMode = QStringLiteral("wrap_mode");
// A value for wrap_mode, as is the next one; not a key.
inline const QString kCISamplerWrapBlack = QStringLiteral("black");
inline const QString kCISamplerWrapClamp = QStringLiteral("clamp");
inline const QString kCISamplerFilterMode = QStringLiteral("filter_mode");
inline const QString kCISamplerFilterNearest = QStringLiteral("nearest");
inline const QString kCISamplerFilterLinear = QStringLiteral("linear");

// Context options. The engine renders on the processor whatever they say;
// they are accepted so that callers can pass what they always pass.
inline const QString kCIContextUseSoftwareRenderer = QStringLiteral("software_renderer");
inline const QString kCIContextWorkingColorSpace = QStringLiteral("working_color_space");
inline const QString kCIContextOutputColorSpace = QStringLiteral("output_color_space");
// The text here is the constant's own name, unlike the lower-case words above.
inline const QString kCIContextCacheIntermediates = QStringLiteral("kCIContextCacheIntermediates");
