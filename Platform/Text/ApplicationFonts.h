#pragma once

#include "Platform/Foundation/Result.h"

#include <QFont>
#include <QString>

#include <optional>
#include <vector>

// Fonts that this process loads from files the system does not have
// installed: fonts embedded in documents and downloaded web fonts. Loading
// a file checks it with FreeType, registers it with Qt's font database for
// this process only (so text can be laid out in it) and remembers the
// PostScript names of its faces, which Qt does not keep.
//
// Safe to call from any thread.
class ApplicationFonts
{
public:
    struct Face
    {
        QString postScriptName;
        QString family; // the family name Qt knows the face by
        QString style;
        QString filePath;
        int faceIndex = 0;
    };

    // Files larger than this are refused before they are read: no font
    // file a document or the web-font service hands us comes near it.
    static constexpr qint64 maximumFileSize = 64 * 1024 * 1024;

    // The faces a font file holds, read with FreeType; an error for a file
    // that cannot be read, is too large or holds no font.
    static Result<std::vector<Face>> readFaces(const QString& filePath);

    // A font of the file's first face at a point size (0 or less: the text
    // system's default of 12 points). The file is registered with Qt once
    // per path and contents; an error says why a file holds no usable font.
    static Result<QFont> fontFromFile(const QString& filePath, double pointSize);

    // The registered face that Qt uses for a font, when it is one of the
    // faces loaded here.
    static std::optional<Face> registeredFace(const QFont& font);
    static std::optional<Face> registeredFaceWithName(const QString& postScriptName);
    static std::vector<Face> registeredFaces();

    // The PostScript name of the face Qt uses for a font: a face loaded here
    // first, else the installed face of that family and style; empty when
    // neither is known.
    static QString postScriptName(const QFont& font);

    // The text system's default size, used where a size of 0 asks for it.
    static constexpr double defaultPointSize = 12.0;
};
