#pragma once

#include "Platform/CoreImage/CIKernel.h"
#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The kernels of the application's filters, by kernel file name and index.
//
// A kernel file of the bundle ("KeyColorFilter.cikernel", the "Shading"
// archive ...) names an ordered list of kernels; a filter picks the one it
// needs by its index in that list. The kernel bodies are compiled C++ in the
// engine: each filter declares its kernels once, one line each,
//
//     GXKernelLoader::registerKernel(QStringLiteral("Shading"), 2, &makeReliefKernel);
//
// and asks for them with kernel("Shading", 2). A kernel is built once per
// process under a once-only guard, whichever thread asks first; a factory
// that gives no valid kernel is asked again on the next request.
//
// The bundle's kernel texts (plain "cikernel" files and password-protected
// "zikernel" archives) can be read for diagnostics; they are never compiled
// or run, since the process runs no code it did not ship as machine code.
class GXKernelLoader
{
public:
    using Factory = CIKernel (*)();

    GXKernelLoader() = delete;

    // Declares kernel `index` of `fileName`. Declaring the same kernel again
    // with the same factory does nothing; another factory is refused (the
    // first declaration stands) and logged. False when refused.
    static bool registerKernel(const QString& fileName, int index, Factory factory);
    // The kernel, built on first request; an invalid kernel when none is
    // declared or its factory failed.
    static CIKernel kernel(const QString& fileName, int index);
    // Every declared kernel of the file in index order, as the engine's
    // kernelsWithString would list a file (also published to
    // CIKernel::registerKernels under the file name). Empty when a kernel
    // in the list cannot be built or none is declared.
    static QList<CIKernel> kernelsWithName(const QString& fileName);
    static bool isDeclared(const QString& fileName, int index);

    // ---- Kernel texts of the bundle ------------------------------------

    // The user-defaults key of the kernel-archive password, also read from
    // the environment variable GLYPHEX_KERNEL_ARCHIVE_PASSWORD, which wins.
    static inline const QString passwordSettingKey = QStringLiteral("GXKernelArchivePassword");
    static inline const char* passwordEnvironmentVariable = "GLYPHEX_KERNEL_ARCHIVE_PASSWORD";
    // The password setting: empty when unset.
    static QString archivePassword();
    // The password's form: 28 characters of a-z and 0-9, at most one '_'.
    static bool isWellFormedPassword(const QString& password);

    // The decompressed bytes of every entry of a kernel archive, in archive
    // order, each opened with the password setting (the traditional zip
    // encryption, which this reader decrypts itself: the system's minizip is
    // built without it). Nothing when the archive cannot be opened or
    // exceeds the limits below, whatever sizes it declares; an entry that
    // cannot be opened, decrypted or checked ends the reading and the bytes
    // of the entries before it are returned. Readers of the same path wait
    // for each other. Entry names are never used as paths.
    static std::optional<QByteArray> dataFromArchiveFile(const QString& path);
    // The same with an explicit password (tests, tools).
    static std::optional<QByteArray> dataFromArchiveFile(const QString& path, const QByteArray& password);

    // The text of the bundle's kernel resource `name`: "<name>.cikernel"
    // read as UTF-8, else the entries of "<name>.zikernel".
    static Result<QString> kernelSource(const QString& name);

    // Limits of the archive reader.
    static constexpr int maximumEntries = 256;
    static constexpr qint64 maximumTotalBytes = 16 * 1024 * 1024;
};
