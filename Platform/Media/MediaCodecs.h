#pragma once

#include "Platform/Foundation/Result.h"
#include "Platform/Media/AnimatedGIFWriter.h"
#include "Platform/Media/AnimationFrames.h"
#include "Platform/Media/MovieWriter.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class QIODevice;

// The FFmpeg side of the movie and GIF writers and of the movie reader lives
// in a module of its own (Platform/MediaCodecs), loaded on first use:
// FFmpeg's libraries, with the ones they need, are about 150, and mapping
// and relocating them cost every launch a tenth of a second before its
// first window. The module is found beside the program, in ../lib/glyphex
// (installed) or ../lib (the build tree); a module that cannot be loaded
// makes every movie and GIF operation an error that says why.
namespace MediaCodecs {

// One movie being written (MovieWriter's work).
class MovieEncoding
{
public:
    virtual ~MovieEncoding() = default;
    virtual Status open(const QString& path, const MovieWriter::Settings& settings) = 0;
    virtual Status addFrame(const QImage& frame) = 0;
    virtual Status finish() = 0;
    virtual void cancel() = 0;
    virtual int framesWritten() const = 0;
    virtual QSize size() const = 0;
};

// One animated GIF being written (AnimatedGIFWriter's work).
class GIFEncoding
{
public:
    virtual ~GIFEncoding() = default;
    virtual Status open(QIODevice* device, QSize size, const AnimatedGIFWriter::Settings& settings) = 0;
    virtual Status addFrame(const QImage& frame) = 0;
    virtual Status finish() = 0;
    virtual int framesWritten() const = 0;
};

// What the module offers; one for the process, never unloaded.
class Module
{
public:
    virtual ~Module() = default;
    virtual bool hasMovieEncoder(MovieWriter::Codec codec) const = 0;
    virtual std::unique_ptr<MovieEncoding> newMovieEncoding() const = 0;
    virtual std::unique_ptr<GIFEncoding> newGIFEncoding() const = 0;
    virtual Result<AnimationFrames> readMovie(const QString& path) const = 0;
};

// The module, loaded by the first call (from any thread); or why it could
// not be.
Result<const Module*> module();

// The module's one exported function: its Module for this interface
// version, or null for another.
inline constexpr int kInterfaceVersion = 1;
using Entry = const Module* (*)(int interfaceVersion);
inline constexpr char kEntryName[] = "glyphexMediaCodecs";
inline constexpr char kFileName[] = "libglyphex-media-codecs.so";

} // namespace MediaCodecs
