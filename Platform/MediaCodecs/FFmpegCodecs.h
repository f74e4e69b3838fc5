#pragma once

#include "Platform/Media/MediaCodecs.h"

// The module's parts over FFmpeg (libavformat, libavcodec, libswscale,
// libavfilter) and giflib, gathered by its entry (FFmpegModule.cpp).
namespace FFmpegCodecs {

bool hasMovieEncoder(MovieWriter::Codec codec);
std::unique_ptr<MediaCodecs::MovieEncoding> newMovieEncoding();
std::unique_ptr<MediaCodecs::GIFEncoding> newGIFEncoding();
Result<AnimationFrames> readMovie(const QString& path);

} // namespace FFmpegCodecs
