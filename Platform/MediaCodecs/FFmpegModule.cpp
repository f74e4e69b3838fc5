// The entry of the media codecs module (see Platform/Media/MediaCodecs.h):
// the one exported function, which hands out the module's parts.
#include "Platform/MediaCodecs/FFmpegCodecs.h"

namespace {

class FFmpegModule final : public MediaCodecs::Module
{
public:
    bool hasMovieEncoder(MovieWriter::Codec codec) const override { return FFmpegCodecs::hasMovieEncoder(codec); }
    std::unique_ptr<MediaCodecs::MovieEncoding> newMovieEncoding() const override
    {
        return FFmpegCodecs::newMovieEncoding();
    }
    std::unique_ptr<MediaCodecs::GIFEncoding> newGIFEncoding() const override { return FFmpegCodecs::newGIFEncoding(); }
    Result<AnimationFrames> readMovie(const QString& path) const override { return FFmpegCodecs::readMovie(path); }
};

} // namespace

extern "C" __attribute__((visibility("default"))) const MediaCodecs::Module* glyphexMediaCodecs(int interfaceVersion)
{
    static const FFmpegModule module;
    return interfaceVersion == MediaCodecs::kInterfaceVersion ? &module : nullptr;
}
