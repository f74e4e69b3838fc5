// The document package: "doc.thread", the layers' resources, the AI result
// pictures and the previews, read and written through file wrappers.
#include "Sources/Core3/Document/GX3Document.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/FileWriting.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Text/ApplicationFonts.h"
#include "Sources/Core3/AI/GXAIHistoryPictures.h"
#include "Sources/Core3/Content/GX3ImageDataSource.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Document/GX3DocumentExport.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerExternalResources.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/GXToolBox.h"

#include <QCollator>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>


namespace {

// These folder and file names are part of the package format: writing gives them to the wrappers
// and reading looks the same names up. Changing one would leave the matching contents of existing
// packages unfound.
const QString kResources = QStringLiteral("Resources");
const QString kImages = QStringLiteral("Images");
const QString kSourceImages = QStringLiteral("Source Images");
const QString kAImages = QStringLiteral("AImages");
const QString kQuicklook = QStringLiteral("Quicklook");
const QString kPreviewFile = QStringLiteral("Preview.jpg");
const QString kThumbnailFile = QStringLiteral("Thumbnail.jpg");
const QString kAnimationFile = QStringLiteral("Animation.gif");
const QString kFonts = QStringLiteral("Fonts");
// From here down the strings are keys of stored user defaults, not package names. Under a changed
// key a stored choice or count would read as unset.
const QString kSaveAsTemplate = QStringLiteral("GXSaveAsTemplate");
const QString kPromptRange = QStringLiteral("GXDesignGalleryToSubscribeRequestPromptDialogShowRange");
const QString kPromptCount = QStringLiteral("GXDesignGalleryToSubscribeRequestPromptDialogShowCount");
const QString kSubscribeNoDisturb = QStringLiteral("SubscribeFormNoDisturb");
const QString kNewsletterEmail = QStringLiteral("GXNewsDialogRequestUserEmail");

// Goes by the last suffix alone, in either letter case: "Title.OTF" counts, "Title.otf.bak" does
// not.
bool isFontName(const QString& name)
{
    const QString extension = QFileInfo(name).suffix().toLower();
    return extension == QLatin1String("ttf") || extension == QLatin1String("ttc") || extension == QLatin1String("otf");
}

// Fonts that packages carry, shared by the documents that carry them: each
// registered once for this process, dropped when its last document closes.
struct DocumentFontRegistry
{
    // registerDocumentFonts adds one user for each font path a document keeps, and
    // releaseDocumentFonts takes it back. The count reaching zero is what unregisters fontId.
    struct Entry
    {
        int fontId = -1;
        int users = 0;
    };
    // Keyed by the font file's contents, so two documents carrying the same
    // font share one registration.
    QHash<QByteArray, Entry> fonts;

    // Made on first use and not locked, so registering and releasing belong on the document's
    // thread, where the staged reading runs its resources step.
    static DocumentFontRegistry& instance()
    {
        static DocumentFontRegistry registry;
        return registry;
    }
};

} // namespace

// ---- Types ----------------------------------------------------------------------

QString GX3Document::typeForPath(const QString& path)
{
    // A path with another suffix, or with none, gets documentType3. openURL then treats it as an
    // older document, which didOpenURL leaves untitled.
    return QFileInfo(path).suffix().compare(documentExtension, Qt::CaseInsensitive) == 0 ? documentType
                                                                                          : documentType3;
}

// Types that can be opened but not saved as a package: both ways of reading accept them besides
// documentType, while fileWrapperOfType refuses them.
bool GX3Document::isOlderType(const QString& type)
{
    return type == documentType3 || type == documentTypeOld || type == documentTypeOldName;
}

QString GX3Document::fileNameExtensionForType(const QString& type) const
{
    return type == documentType ? documentExtension : QString();
}

// m_broken is set, among others, by finishReadingPackage when layers were skipped, so a partly
// read design is not put over its own package.
bool GX3Document::mustSaveToNewFile() const
{
    return m_broken || isOlderType(fileType());
}

QString GX3Document::autosaveElsewhereFolder() const
{
    return QDir(GXWorkspace::getSandboxDataPath()).filePath(QStringLiteral("Autosave Information"));
}

QString GX3Document::savedVersionsFolder() const
{
    return QDir(GXWorkspace::getSandboxDataPath()).filePath(QStringLiteral("Saved Versions"));
}

Status GX3Document::openURL(const QString& path)
{
    const QString type = typeForPath(path);
    const Status read = readFromURL(path, type);
    if (!read)
        return read;
    // Path and type are recorded only after a successful read; a failed one has already returned.
    didOpenURL(path, type);
    return success();
}

void GX3Document::didOpenURL(const QString& path, const QString& type)
{
    if (isOlderType(type)) {
        // An older document comes in untitled: saving asks for a new file of
        // the current type, and the old file is never written over.
        setFileURL(QString());
        setFileType(documentType);
    } else {
        setFileURL(path);
        setFileType(type);
    }
    // Comes last, so that changes made while the document was read and named do not leave it
    // marked as edited.
    updateChangeCount(ChangeType::Cleared);
}

// ---- The document's own folder ----------------------------------------------------

QString GX3Document::documentFolder()
{
    // Made on the first request and remembered, so later calls return the same path. The UUID
    // keeps the folders of different documents apart. A folder that cannot be made is logged, and
    // its path is still remembered.
    if (m_documentFolder.isEmpty()) {
        const QDir documents(QDir(GXWorkspace::getSandboxResourcesPath()).filePath(QStringLiteral("Documents")));
        const QString folder = documents.filePath(QStringLiteral("Document-") + GXToolBox::stringWithUUID());
        if (!QDir().mkpath(QDir(folder).filePath(kResources)))
            qCWarning(lcDocument).noquote() << "The document's resources folder could not be made:" << folder;
        m_documentFolder = folder;
    }
    return m_documentFolder;
}

void GX3Document::applyPackageFolder()
{
    // Called for its side effect: givePackageFolder does nothing while the folder path is empty.
    // The layers must already be in m_layers, or they would miss the folder.
    documentFolder();
    for (const auto& layer : m_layers)
        givePackageFolder(*layer);
}

void GX3Document::givePackageFolder(GX3Layer& layer) const
{
    // Only once the document has a folder: a new document's layers look
    // their files up in the shared folders until it is read or saved.
    if (m_documentFolder.isEmpty())
        return;
    if (GX3DataProvider2D* provider = layer.dataProvider2D())
        provider->setPackageFolder(m_documentFolder);
    // qobject_cast gives null both for a missing data source and for one of another class, so such
    // layers are passed over.
    if (auto* picture = qobject_cast<GX3ImageDataSource*>(layer.dataSource()))
        picture->setPackageFolder(m_documentFolder);
}

// ---- Writing the package --------------------------------------------------------

Result<FileWrapper> GX3Document::fileWrapperOfType(const QString& type)
{
    PackageOptions options;
    // With the template flag set, neither layer resources nor AI pictures go into the package; the
    // archive and the Quicklook folder still do.
    options.resources = !GXWorkspace::userDefaults().boolForKey(kSaveAsTemplate);
    return fileWrapperOfType(type, options);
}

// Builds the package in memory: the archive first, then the resources, then the Quicklook
// pictures. Writing it to its destination is left to the caller, but the preview cache files in
// the document's folder are refreshed here.
Result<FileWrapper> GX3Document::fileWrapperOfType(const QString& type, const PackageOptions& options)
{
    using Failure = Result<FileWrapper>;
    if (type == folderType)
        return folderExportFileWrapper();
    if (type != documentType)
        return Failure::failure(QStringLiteral("Documents are saved as \"%1\" only.").arg(documentType));

    FileWrapper package = FileWrapper::directory();
    const QByteArray archive = documentData();
    // The archive is read back before anything is written: a package whose
    // "doc.thread" would not open must never replace a good one.
    if (archive.isEmpty() || !parseArchive(archive))
        return Failure::failure(QStringLiteral("File wrapper error: the document could not be archived."));
    FileWrapper thread = FileWrapper::regularFileWithContents(archive);
    thread.setPreferredFilename(archiveFileName);
    package.addFileWrapper(std::move(thread));

    if (options.resources)
        copyDocumentResourcesToFileWrapper(package);

    QByteArray preview = m_snapshotPreviewData;
    QByteArray thumbnail = m_snapshotThumbnailData;
    // When either snapshot is missing, both pictures are fetched again, from the cache files or by
    // drawing them.
    if (m_writesPreviews && (preview.isEmpty() || thumbnail.isEmpty())) {
        const QString cachedThumbnail = cachedThumbnailPath();
        // The cache serves in two cases: an autosave with no new preview due, which spares it the
        // drawing, or a document whose preview is marked as snapshotted. Both need the cached
        // thumbnail on disk.
        if (QFileInfo::exists(cachedThumbnail)
            && ((m_autosavesInProgress && !m_shouldSavePreview) || m_previewSnapshotted)) {
            QFile thumbFile(cachedThumbnail);
            thumbnail = thumbFile.open(QIODevice::ReadOnly) ? thumbFile.readAll() : QByteArray();
            QFile previewFile(cachedPreviewPath());
            // If this file cannot be opened, the preview keeps its snapshot value, while an
            // unreadable thumbnail becomes empty. addPicture leaves empty pictures out.
            if (previewFile.open(QIODevice::ReadOnly))
                preview = previewFile.readAll();
        } else {
            const QVariantMap collection = previewDataCollection();
            preview = collection.value(QStringLiteral("previewData")).toByteArray();
            thumbnail = collection.value(QStringLiteral("thumbnailData")).toByteArray();
            // Cleared only where pictures were really drawn, so a request for a new preview
            // survives a save that reused old ones.
            m_shouldSavePreview = false;
        }
    }
    FileWrapper quicklook = FileWrapper::directory();
    quicklook.setPreferredFilename(kQuicklook);
    // Adds one picture and, given a cache path, stores it there too. Empty data leaves an existing
    // cache file alone, and a failed cache write is logged without failing the save. The lambda
    // holds quicklook by reference, so its calls must come before quicklook is moved into the
    // package.
    const auto addPicture = [&](const QString& name, const QByteArray& data, const QString& cache) {
        if (data.isEmpty())
            return;
        FileWrapper file = FileWrapper::regularFileWithContents(data);
        file.setPreferredFilename(name);
        quicklook.addFileWrapper(std::move(file));
        if (!cache.isEmpty()) {
            const Status cached = FileWriting::writeAtomically(cache, data);
            if (!cached)
                qCWarning(lcDocument).noquote() << cached.error();
        }
    };
    // Without this option the preview's cache file is not refreshed either; the thumbnail is added
    // in both cases.
    if (options.preview)
        addPicture(kPreviewFile, preview, cachedPreviewPath());
    addPicture(kThumbnailFile, thumbnail, cachedThumbnailPath());
    addPicture(kAnimationFile, m_previewAnimationData, QString());
    package.addFileWrapper(std::move(quicklook));
    return package;
}

// Turns a layer's reference into the path of an existing file and tells the name it gets inside
// Resources. On refusal the result is empty and the reason goes to error. Both output pointers may
// be null.
QString GX3Document::resolveResource(const QString& reference, QString* nameInPackage, QString* error)
{
    const auto refuse = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("\"%1\": %2").arg(reference, why);
        return QString();
    };
    const QString ownResources = QDir(documentFolder()).filePath(kResources);
    const QString dataFolder = GXWorkspace::getSandboxDataPath();
    const QString content = GXWorkspace::contentPath();
    const QStringList allowed{ownResources, dataFolder, content};
    // Empty roots are passed over, so a folder path that is not set cannot count as containing the
    // file.
    const auto allowedPath = [&](const QString& path) {
        return std::any_of(allowed.begin(), allowed.end(), [&](const QString& root) {
            return !root.isEmpty() && ApplicationFolders::isInside(root, path);
        });
    };

    if (QDir::isAbsolutePath(reference)) {
        const QFileInfo info(reference);
        if (!info.exists())
            return refuse(QStringLiteral("the file does not exist"));
        // The canonical path has symbolic links and ".." resolved, so a link inside an allowed
        // folder is judged by where it leads. It is empty for a missing file, which is why
        // existence is tested first.
        const QString canonical = info.canonicalFilePath();
        if (!allowedPath(canonical))
            return refuse(QStringLiteral("the file lies outside the document's folders"));
        // Only the last part of an absolute path is kept: a reference ending in "a/b.png" is
        // packed as "b.png", and one ending in "a/Title.ttf" as "Fonts/Title.ttf". Files from the
        // Google fonts folder count as fonts whatever their suffix.
        const QString name = info.fileName();
        const bool font = isFontName(name)
                          || ApplicationFolders::isInside(GXWorkspace::getSandboxGoogleFontsPath(), canonical);
        if (nameInPackage)
            *nameInPackage = font ? kFonts + QLatin1Char('/') + name : name;
        return canonical;
    }

    // A relative reference: looked up in the document's own folder first,
    // then where its kind of file lives; never outside those folders.
    // Pictures pasted or dropped in this run wait in the run's resources
    // folder until the document is saved.
    QStringList candidates{ownResources};
    if (reference.startsWith(QLatin1String("ClipArt/")))
        candidates << content;
    else if (reference.startsWith(QLatin1String("Shaders/")))
        candidates << dataFolder << content;
    else
        candidates << GXWorkspace::getSandboxResourcesPath() << GXWorkspace::texturesFolder() << content;
    QString lastError;
    // The first match wins, so the document's own copy hides a shared file of the same name.
    for (const QString& root : candidates) {
        if (root.isEmpty())
            continue;
        const Result<QString> resolved = ApplicationFolders::resolveInside(root, reference);
        // A refused reference ends the search and its reason is reported, while one that merely
        // has no file under this root goes on to the next.
        if (!resolved) {
            lastError = resolved.error();
            break;
        }
        if (QFileInfo(*resolved).isFile()) {
            // A relative reference keeps its subfolders, unlike an absolute one, so the same text
            // can be looked up under the document's own Resources folder after reopening.
            if (nameInPackage)
                *nameInPackage = reference;
            return *resolved;
        }
    }
    return refuse(lastError.isEmpty() ? QStringLiteral("the file does not exist") : lastError);
}

// The result tells whether the layers asked for resources, not whether each one was copied.
// References that do not resolve are logged and listed in m_refusedResources, and the save goes
// on. A package with AI pictures alone gives false.
bool GX3Document::copyDocumentResourcesToFileWrapper(FileWrapper& package)
{
    // Emptied on each call, so the list describes the latest write and not earlier ones.
    m_refusedResources.clear();
    QStringList references;
    for (const auto& layer : m_layers)
        GX3LayerExternalResources::collectExternalResourcesToArray(*layer, references);
    // No folder at all when there is nothing to put in it.
    if (references.isEmpty() && m_aiHistoryImages.isEmpty())
        return false;
    FileWrapper* resources = GXToolBox::subDirectoryAtWrapper(package, kResources);
    if (!resources)
        return !references.isEmpty();
    if (!m_aiHistoryImages.isEmpty()) {
        if (FileWrapper* images = GXToolBox::subDirectoryAtWrapper(*resources, kAImages)) {
            for (const QVariantMap& entry : std::as_const(m_aiHistoryImages)) {
                const QByteArray data = entry.value(key_imageData).toByteArray();
                const QString name = entry.value(key_imageName).toString();
                // A picture without data or with a name not valid for a wrapper is skipped and
                // does not fail the save.
                if (data.isEmpty() || !FileWrapper::isValidName(name))
                    continue;
                FileWrapper file = FileWrapper::regularFileWithContents(data);
                file.setPreferredFilename(name);
                images->addFileWrapper(std::move(file));
            }
        }
    }
    for (const QString& reference : std::as_const(references)) {
        QString name;
        QString error;
        const QString source = resolveResource(reference, &name, &error);
        if (source.isEmpty()) {
            qCWarning(lcDocument).noquote() << "Resource left out of the package:" << error;
            m_refusedResources.append(error);
            continue;
        }
        const Status copied = GXToolBox::copyFile(source, resources, name);
        if (!copied)
            qCWarning(lcDocument).noquote() << "Resource left out of the package:" << copied.error();
    }
    return !references.isEmpty();
}

// A SaveTo of a type other than the package and the folder goes through GX3DocumentExport and
// returns early, so it does not reach the prompt counter. The remaining saves use the base class's
// write.
Status GX3Document::writeToURL(const QString& path, const QString& type, SaveOperation operation)
{
    if (operation == SaveOperation::SaveTo && type != documentType && type != folderType) {
        // An export: one file of the type's data, written whole or not at
        // all. Its rendering reports its progress as a save's previews do
        // (the pictures drawn, then the layers of a vector page).
        const double start = std::exchange(m_longWorkStart, 0.0);
        // The export gets a progress range of its own, start 0 and span 0.95. The former values
        // are put back before the result is tested, so a failed export restores them too.
        const double span = std::exchange(m_longWorkSpan, 0.95);
        // The lambda bounds the life of the progress scope: it ends before the former range is
        // restored.
        const Result<QByteArray> data = [&] {
            const GX3DocumentExport::LayerProgressScope progress(
                [this](double share) { reportLongWork(0.95 * share); });
            return GX3DocumentExport::dataOfType(*this, type);
        }();
        m_longWorkStart = start;
        m_longWorkSpan = span;
        if (!data)
            return Status::failure(data.error());
        return FileWriting::writeAtomically(path, *data);
    }
    const Status written = Document::writeToURL(path, type, operation);
    // Autosaves are kept out both by their operation and by the flag autosave() raises, so the
    // flag has to be tested before it is cleared below.
    if (written && !m_autosavesInProgress && operation != SaveOperation::AutosaveInPlace
        && operation != SaveOperation::AutosaveElsewhere)
        countSaveForRequestSetPrompt();
    m_autosavesInProgress = false;
    return written;
}

// The flag raised around the base call lets fileWrapperOfType reuse cached previews and keeps
// writeToURL from treating the write as a save by hand.
Status GX3Document::autosave()
{
    // Not inside a save under way (its progress lets the autosave timer run).
    if (isSaving())
        return success();
    m_autosavesInProgress = true;
    const Status saved = Document::autosave();
    // Cleared here as well, for an autosave that ends without reaching writeToURL.
    m_autosavesInProgress = false;
    return saved;
}

// Schedules the dialog once the count has reached the range, then raises the bar. Without a stored
// range it is 4: at a count of 4 a save schedules the dialog, stores a range of 5 and sets the
// count to 0, so the next dialog needs a count of 5. The count itself grows in
// countDocumentWindowForRequestSetPrompt.
void GX3Document::countSaveForRequestSetPrompt()
{
    UserDefaults& defaults = GXWorkspace::userDefaults();
    const QVariant storedRange = defaults.objectForKey(kPromptRange);
    const qint64 range = storedRange.isValid() ? storedRange.toLongLong() : 4;
    const qint64 count = defaults.integerForKey(kPromptCount);
    if (count >= range) {
        // The document may close during the delay. It is the timer's context and the weak pointer
        // is tested, so the call is not made on a document that is gone.
        QPointer<GX3Document> self(this);
        QTimer::singleShot(kRequestSetPromptDelayMs, this, [self] {
            if (self)
                self->showRequestSetDialog();
        });
        defaults.setInteger(range + 1, kPromptRange);
        defaults.setInteger(0, kPromptCount);
        return;
    }
    defaults.setInteger(count, kPromptCount);
}

void GX3Document::showRequestSetDialog()
{
    if (m_gallery)
        m_gallery->showRequestSetSheet();
}

// The count stops growing once the no-disturb setting is on or a newsletter address is stored; the
// value reached so far is kept.
void GX3Document::countDocumentWindowForRequestSetPrompt()
{
    UserDefaults& defaults = GXWorkspace::userDefaults();
    qint64 count = defaults.integerForKey(kPromptCount);
    if (!defaults.boolForKey(kSubscribeNoDisturb) && defaults.stringForKey(kNewsletterEmail).isEmpty())
        ++count;
    defaults.setInteger(count, kPromptCount);
}

void GX3Document::setFileURL(const QString& path)
{
    Document::setFileURL(path);
    // There may be no window. The title is asked for after the base class has been given the new
    // path.
    if (m_window)
        m_window->changeWindowsItemTitle(displayName());
}

// ---- Reading the package ---------------------------------------------------------

Status GX3Document::checkPackage(const FileWrapper& wrapper)
{
    // The limits are tested on sizes taken from disk, before the callers read the archive or copy
    // any resource.
    qint64 files = 0;
    qint64 bytes = 0;
    QString problem;
    // Goes down through folders, which do not count as files themselves. Once a problem is set
    // each further call returns at once.
    const std::function<void(const FileWrapper&)> walk = [&](const FileWrapper& node) {
        if (!problem.isEmpty())
            return;
        if (node.isDirectory()) {
            for (const FileWrapper& child : node.fileWrappers())
                walk(child);
            return;
        }
        // Raised before the comparison, so exactly kMaxPackageFiles files still pass and one more
        // fails.
        if (++files > kMaxPackageFiles) {
            problem = QStringLiteral("The document holds more than %1 files.").arg(kMaxPackageFiles);
            return;
        }
        // A file made in memory has no source path: it counts as a file, but with size 0.
        const qint64 size = node.sourcePath().isEmpty() ? 0 : QFileInfo(node.sourcePath()).size();
        // The shift by 20 turns bytes into MB for the message: 52428800 would read as 50.
        if (size > kMaxResourceBytes)
            problem = QStringLiteral("The file \"%1\" of the document is larger than %2 MB.")
                          .arg(node.filename())
                          .arg(kMaxResourceBytes >> 20);
        bytes += size;
        if (bytes > kMaxPackageBytes)
            problem = QStringLiteral("The document is larger than %1 MB.").arg(kMaxPackageBytes >> 20);
    };
    walk(wrapper);
    return problem.isEmpty() ? success() : Status::failure(problem);
}

namespace {

// Reads a file in pieces, so that a cancel is seen and progress told.
Result<QByteArray> readInPieces(const FileWrapper& file, const std::atomic<bool>* cancelled,
                                std::atomic<double>* progress)
{
    // A wrapper held in memory has no file to read in pieces, so its contents come whole, without
    // a cancel test or progress.
    if (file.sourcePath().isEmpty())
        return file.regularFileContents();
    QFile source(file.sourcePath());
    if (!source.open(QIODevice::ReadOnly))
        return Result<QByteArray>::failure(
            QStringLiteral("The file \"%1\" cannot be read: %2").arg(file.filename(), source.errorString()));
    const qint64 size = source.size();
    if (size > GX3Document::kMaxArchiveBytes)
        return Result<QByteArray>::failure(
            QStringLiteral("The document file is larger than %1 MB.").arg(GX3Document::kMaxArchiveBytes >> 20));
    constexpr qint64 kPiece = 1024 * 1024;
    // Read straight into the buffer, not a new piece each time: a piece of a
    // megabyte is a fresh mapping of memory, faulted in and copied again. One
    // byte more than the file measured shows whether it grew meanwhile.
    QByteArray bytes;
    // A file of 3145728 bytes gets a buffer of 3145729. Three full pieces leave one byte free; the
    // fourth read asks for that byte, gets nothing and ends the loop without the buffer growing.
    bytes.resize(qsizetype(std::max<qint64>(size, 0) + 1));
    qsizetype filled = 0;
    while (true) {
        if (cancelled && *cancelled)
            return Result<QByteArray>::failure(QStringLiteral("The opening was cancelled."));
        // Reached only when the file proved longer than measured and the spare byte was filled.
        if (filled == bytes.size())
            bytes.resize(bytes.size() + kPiece);
        const qint64 read = source.read(bytes.data() + filled, std::min<qint64>(kPiece, bytes.size() - filled));
        if (read <= 0)
            break;
        filled += qsizetype(read);
        // Tested again as the data arrives, since a file that grows during the read has passed the
        // first test with its old size.
        if (filled > GX3Document::kMaxArchiveBytes)
            return Result<QByteArray>::failure(QStringLiteral("The document file is larger than %1 MB.")
                                                   .arg(GX3Document::kMaxArchiveBytes >> 20));
        // Reading covers the first half: at the measured size this gives 0.5, and readFiles sets
        // 1.0 after the parsing. A size of 0 would divide by zero.
        if (progress && size > 0)
            *progress = 0.5 * double(filled) / double(size);
    }
    bytes.truncate(filled);
    // read() gives 0 at the end of the file and a negative value on failure, and the loop ends on
    // both. The error state tells them apart.
    if (source.error() != QFileDevice::NoError)
        return Result<QByteArray>::failure(
            QStringLiteral("The file \"%1\" cannot be read: %2").arg(file.filename(), source.errorString()));
    return bytes;
}

// The staged read of a package: the files and the archive's property list
// on the worker thread; the resources, the layers a few at a time and the
// rest on the document's thread.
class PackageReading final : public DocumentReading
{
public:
    PackageReading(const QString& path, const QString& type) : m_path(path), m_type(type) {}

    // Touches only this object and a static function, no document, so it can run away from the
    // document's thread. What it stores is the input of buildNextPart, which therefore has to wait
    // for it to succeed.
    Status readFiles(const std::atomic<bool>& cancelled, std::atomic<double>& progress) override
    {
        Result<GX3Document::PackageContents> contents =
            GX3Document::readPackageContents(m_path, m_type, &cancelled, &progress);
        if (!contents)
            return Status::failure(contents.error());
        m_contents = std::move(contents).value();
        m_layers = m_contents.dictionary.value(GX3Document::key_layers).toList();
        progress = 1.0;
        return success();
    }

    // A result of false asks for another call and true ends the reading; only the resources step
    // can fail. The rest comes last because it works on the layers and the AI history loaded
    // before it.
    Result<bool> buildNextPart(Document& base) override
    {
        // The cast is unchecked: base has to be a GX3Document, the class whose makeReading creates
        // this object.
        auto& document = static_cast<GX3Document&>(base);
        switch (m_step) {
        case Step::Resources: {
            const Status resources = document.loadDocumentResourcesFromFileWrapper(m_contents.wrapper);
            if (!resources)
                return Result<bool>::failure(resources.error());
            const QVariantMap& dictionary = m_contents.dictionary;
            const double version = double(dictionary.value(GX3Document::key_version).toLongLong());
            // When beginLoadingDocumentData answers false, both the layers and
            // finishLoadingDocumentData are skipped.
            m_step = document.beginLoadingDocumentData(dictionary, version) ? Step::Layers : Step::Rest;
            return false;
        }
        case Step::Layers: {
            // As many layers as fit a short slice of time, at least one.
            QElapsedTimer slice;
            slice.start();
            // The clock is looked at after a layer, so one slow layer can exceed the 15
            // milliseconds, but each call gets further. Returning between slices gives the caller
            // control back.
            do {
                document.loadLayersFromDocumentData(m_layers, m_next, m_next + 1);
                ++m_next;
            } while (m_next < m_layers.size() && slice.elapsed() < kSliceMilliseconds);
            if (m_next >= m_layers.size()) {
                document.finishLoadingDocumentData(m_contents.dictionary);
                m_step = Step::Rest;
            }
            return false;
        }
        case Step::Rest:
            document.finishReadingPackage(m_contents.wrapper, m_contents.dictionary);
            m_step = Step::Done;
            return true;
        case Step::Done:
            return true;
        }
        return true;
    }

    double buildProgress() const override
    {
        switch (m_step) {
        case Step::Resources:
            return 0.0;
        case Step::Layers:
            // Layers fill the range up to 0.95: 20 of 40 give 0.475. The test for an empty list
            // avoids a division by zero.
            return m_layers.isEmpty() ? 0.0 : 0.95 * double(m_next) / double(m_layers.size());
        case Step::Rest:
            return 0.95;
        case Step::Done:
            return 1.0;
        }
        return 1.0;
    }

private:
    enum class Step { Resources, Layers, Rest, Done };
    static constexpr qint64 kSliceMilliseconds = 15;

    QString m_path;
    QString m_type;
    // Held until the last step, because resources, AI pictures and previews are read out of its
    // wrapper during the later calls.
    GX3Document::PackageContents m_contents;
    QVariantList m_layers;
    qsizetype m_next = 0;
    Step m_step = Step::Resources;
};

} // namespace

// Does the part of opening that needs no document, from the type check to the parsed archive, so a
// worker thread can run it. Both cancelled and progress may be null.
Result<GX3Document::PackageContents> GX3Document::readPackageContents(const QString& path, const QString& type,
                                                                      const std::atomic<bool>* cancelled,
                                                                      std::atomic<double>* progress)
{
    using Failure = Result<PackageContents>;
    if (type != documentType && !isOlderType(type))
        return Failure::failure(QStringLiteral("Documents of the type \"%1\" cannot be opened.").arg(type));
    // Comes before the wrapper is made, so that a package put back by the recovery is the one that
    // gets read.
    FileWrapper::recoverInterruptedWrite(path);
    Result<FileWrapper> wrapper = FileWrapper::fromPath(path);
    if (!wrapper)
        return Failure::failure(wrapper.error());
    if (!wrapper->isDirectory())
        return Failure::failure(QStringLiteral("The document is not a package."));
    const FileWrapper* thread = wrapper->fileWrapperNamed(archiveFileName);
    if (!thread || !thread->isRegularFile())
        return Failure::failure(QStringLiteral("The document holds no \"%1\" file.").arg(archiveFileName));
    const Status fits = checkPackage(*wrapper);
    if (!fits)
        return Failure::failure(fits.error());
    const Result<QByteArray> bytes = readInPieces(*thread, cancelled, progress);
    if (!bytes)
        return Failure::failure(bytes.error());
    // The last look at the flag before the parsing, which is not given it and so runs to its end.
    if (cancelled && *cancelled)
        return Failure::failure(QStringLiteral("The opening was cancelled."));
    // Nothing is copied out of a package whose archive does not parse.
    Result<QVariantMap> dictionary = parseArchive(*bytes);
    if (!dictionary) {
        qCWarning(lcDocument).noquote() << "error parsing document file:" << dictionary.error();
        return Failure::failure(dictionary.error());
    }
    return PackageContents{std::move(wrapper).value(), std::move(dictionary).value()};
}

std::unique_ptr<DocumentReading> GX3Document::makeReading(const QString& path, const QString& type)
{
    return std::make_unique<PackageReading>(path, type);
}

// Makes the same checks as readPackageContents for a wrapper already at hand, then builds in one
// go what PackageReading builds in steps. A change to the checks or to the order in one belongs in
// the other as well.
Status GX3Document::readFromFileWrapper(const FileWrapper& wrapper, const QString& type)
{
    if (type != documentType && !isOlderType(type))
        return Status::failure(QStringLiteral("Documents of the type \"%1\" cannot be opened.").arg(type));
    if (!wrapper.isDirectory())
        return Status::failure(QStringLiteral("The document is not a package."));
    // Where the archive was looked for, for the log: the package on disk,
    // or its name when it was made in memory.
    const QString archivePath = QDir(wrapper.sourcePath().isEmpty() ? wrapper.filename() : wrapper.sourcePath())
                                    .filePath(archiveFileName);
    const FileWrapper* thread = wrapper.fileWrapperNamed(archiveFileName);
    if (!thread || !thread->isRegularFile()) {
        const QString problem = QStringLiteral("The document holds no \"%1\" file.").arg(archiveFileName);
        qCWarning(lcDocument).noquote() << "error parsing document file:" << problem << archivePath;
        return Status::failure(problem);
    }
    const Status fits = checkPackage(wrapper);
    if (!fits)
        return fits;
    const Result<QByteArray> bytes = thread->regularFileContents();
    if (!bytes)
        return Status::failure(bytes.error());
    // Nothing is copied out of a package whose archive does not parse.
    const Result<QVariantMap> dictionary = parseArchive(*bytes);
    if (!dictionary) {
        qCWarning(lcDocument).noquote() << "error parsing document file:" << dictionary.error() << archivePath;
        return Status::failure(dictionary.error());
    }

    // The document changes from here on; the checks above return before touching it.
    const Status resources = loadDocumentResourcesFromFileWrapper(wrapper);
    if (!resources)
        return resources;
    loadDocumentData(*dictionary);
    finishReadingPackage(wrapper, *dictionary);
    return success();
}

// The common end of both ways of reading. Layers and AI history must be loaded by now:
// applyPackageFolder walks m_layers, and the AI pictures are put into entries of m_aiHistory.
void GX3Document::finishReadingPackage(const FileWrapper& wrapper, const QVariantMap& dictionary)
{
    applyPackageFolder();
    loadAiImageResourcesFromFileWrapper(wrapper);
    loadAiStyleFromDocumentDictionary(dictionary);

    bool previewWritten = false;
    if (const FileWrapper* quicklook = wrapper.fileWrapperNamed(kQuicklook); quicklook && quicklook->isDirectory()) {
        for (const FileWrapper& file : quicklook->fileWrappers()) {
            if (!file.isRegularFile())
                continue;
            QString destination;
            if (file.filename().compare(kPreviewFile, Qt::CaseInsensitive) == 0) {
                destination = cachedPreviewPath();
                previewWritten = true;
            } else if (file.filename().compare(kThumbnailFile, Qt::CaseInsensitive) == 0) {
                destination = cachedThumbnailPath();
            } else {
                // Other files of the Quicklook folder, such as "Animation.gif", go among the
                // document's resources.
                destination = QDir(QDir(documentFolder()).filePath(kResources)).filePath(file.filename());
            }
            const Result<QByteArray> data = file.regularFileContents();
            const Status stored = data ? FileWriting::writeAtomically(destination, *data) : Status::failure(data.error());
            if (!stored)
                qCWarning(lcDocument).noquote() << stored.error();
        }
    }
    // With this mark off, fileWrapperOfType turns to the cached pictures only in an autosave with
    // no new preview due.
    if (!previewWritten)
        m_previewSnapshotted = false;

    if (!m_skippedLayers.isEmpty()) {
        // The rest of the design opens; writing it back over the package
        // would lose the skipped layers for good.
        setBroken(true);
        qCWarning(lcDocument).noquote() << "Layers skipped while opening:" << m_skippedLayers.join(QStringLiteral(", "));
    }
}

// A file that cannot be placed is logged and left out, and the result is still success, so one bad
// resource does not keep the design from opening.
Status GX3Document::loadDocumentResourcesFromFileWrapper(const FileWrapper& package)
{
    QMap<QString, FileWrapper> files;
    const FileWrapper* resources = package.fileWrapperNamed(kResources);
    // Images stands in only when there is no Resources folder; the two are not merged. Source
    // Images is added in either case.
    if (!resources || !resources->isDirectory())
        resources = package.fileWrapperNamed(kImages);
    // AImages is passed over because loadAiImageResourcesFromFileWrapper keeps those pictures in
    // the history entries instead of as files.
    if (resources && resources->isDirectory())
        for (const FileWrapper& child : resources->fileWrappers())
            if (child.filename() != kAImages)
                GXToolBox::expandWrapper(child, QString(), files);
    if (const FileWrapper* sources = package.fileWrapperNamed(kSourceImages); sources && sources->isDirectory())
        for (const FileWrapper& child : sources->fileWrappers())
            GXToolBox::expandWrapper(child, QString(), files);

    const QString root = QDir(documentFolder()).filePath(kResources);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        // The key is a path taken from the package, so it is held to the Resources folder before
        // anything is written; a refused one does not stop the others.
        const Result<QString> destination = ApplicationFolders::resolveInside(root, it.key());
        if (!destination) {
            qCWarning(lcDocument).noquote() << "Document resource refused:" << destination.error();
            continue;
        }
        // On a disk that ignores letter case, "A.png" and "a.png" are two keys but one file. The
        // map is sorted with capitals first, so "A.png" stays.
        if (QFileInfo::exists(*destination)) {
            // The folder is fresh: only a same-named file of the package
            // itself can be there, and the first one stays.
            qCInfo(lcDocument).noquote() << "Document resource already there, kept:" << it.key();
            continue;
        }
        const Result<QByteArray> data = it.value().regularFileContents();
        Status stored = data ? success() : Status::failure(data.error());
        // A key such as "Fonts/Title.ttf" needs its subfolder before the file can be written.
        if (stored && !QDir().mkpath(QFileInfo(*destination).absolutePath()))
            stored = Status::failure(QStringLiteral("the folder cannot be made"));
        if (stored)
            stored = FileWriting::writeAtomically(*destination, *data);
        if (!stored)
            qCWarning(lcDocument).noquote()
                << QStringLiteral("Error copying document resource '%1' to sandbox: %2")
                       .arg(QFileInfo(*destination).fileName(), stored.error());
        else if (isFontName(it.key()))
            m_fontFiles.append(*destination);
    }
    // Runs after the loop because it reads the fonts from where they have just been written.
    registerDocumentFonts();
    return success();
}

void GX3Document::registerDocumentFonts()
{
    // Fonts a document carries are outside input: checked the way
    // application fonts are, registered for this process only, and never in
    // place of a face the system has installed.
    DocumentFontRegistry& registry = DocumentFontRegistry::instance();
    // Holds only paths whose font gained a user here and replaces m_fontFiles at the end.
    // Releasing takes back one user per listed path, so a refused font left in the list could
    // lower the count of another document.
    QStringList kept;
    for (const QString& path : std::as_const(m_fontFiles)) {
        const Result<std::vector<ApplicationFonts::Face>> faces = ApplicationFonts::readFaces(path);
        if (!faces || faces->empty()) {
            qCWarning(lcDocument).noquote() << "Document font refused:" << path << faces.error();
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray contents = file.readAll();
        // Looked up before the installed families are asked for: QFontDatabase::families() lists
        // application fonts too, so a second document with the same font would otherwise be turned
        // away because of the first one's registration.
        auto found = registry.fonts.find(contents);
        if (found == registry.fonts.end()) {
            const QStringList installed = QFontDatabase::families();
            // One face with a family name already present, in any letter case, refuses the whole
            // file, since its faces are registered together.
            const bool shadows = std::any_of(faces->begin(), faces->end(), [&](const ApplicationFonts::Face& face) {
                return installed.contains(face.family, Qt::CaseInsensitive);
            });
            if (shadows) {
                qCInfo(lcDocument).noquote() << "Document font not loaded, an installed face has its name:" << path;
                continue;
            }
            const int id = QFontDatabase::addApplicationFontFromData(contents);
            if (id < 0)
                continue;
            // Starts with no users because the line below counts new and found entries alike: the
            // first document brings it to 1, a second one to 2.
            found = registry.fonts.insert(contents, {id, 0});
        }
        ++found->users;
        kept.append(path);
    }
    m_fontFiles = kept;
}

// The registry key is made by reading each font file again, so this has to run while the files are
// still in the document's folder, unchanged. The list is emptied at the end, so a second call
// releases nothing.
void GX3Document::releaseDocumentFonts()
{
    DocumentFontRegistry& registry = DocumentFontRegistry::instance();
    for (const QString& path : std::as_const(m_fontFiles)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        auto found = registry.fonts.find(file.readAll());
        if (found == registry.fonts.end())
            continue;
        // With two documents sharing a font, the first release leaves 1 and the font registered;
        // the second reaches 0 and removes it. The id is used before the erase, which invalidates
        // the iterator.
        if (--found->users == 0) {
            QFontDatabase::removeApplicationFont(found->fontId);
            registry.fonts.erase(found);
        }
    }
    m_fontFiles.clear();
}

void GX3Document::loadAiImageResourcesFromFileWrapper(const FileWrapper& package)
{
    const FileWrapper* resources = package.fileWrapperNamed(kResources);
    const FileWrapper* images = resources ? resources->fileWrapperNamed(kAImages) : nullptr;
    if (!images || !images->isDirectory())
        return;
    // Every result of every entry: "aimage_NNN.png" is the first result of
    // entry NNN, "aiseqimage_JJ_NNN.png" its result JJ. Entry numbers are
    // read as numbers, so the order holds past 999.
    QMap<quint64, QMap<quint64, QByteArray>> groups;
    for (const FileWrapper& file : images->fileWrappers()) {
        if (!file.isRegularFile())
            continue;
        const QString base = QFileInfo(file.filename()).completeBaseName();
        quint64 entry = 0;
        quint64 result = 0;
        // False until a number is read, so a name with neither prefix, or without exactly two
        // parts after "aiseqimage_", is dropped below. okResult starts true because "aimage_"
        // names carry no result number.
        bool okEntry = false;
        bool okResult = true;
        if (base.startsWith(QLatin1String("aimage_"))) {
            // The prefix is 7 characters long: "aimage_007.png" leaves "007", which is entry 7.
            entry = base.mid(7).toULongLong(&okEntry);
            result = 1;
        } else if (base.startsWith(QLatin1String("aiseqimage_"))) {
            // The prefix is 11 characters long: "aiseqimage_02_007.png" leaves "02_007", which is
            // result 2 of entry 7.
            const QStringList parts = base.mid(11).split(QLatin1Char('_'));
            if (parts.size() == 2) {
                result = parts[0].toULongLong(&okResult);
                entry = parts[1].toULongLong(&okEntry);
            }
        }
        if (!okEntry || !okResult || entry == 0 || result == 0)
            continue;
        const Result<QByteArray> data = file.regularFileContents();
        if (data)
            groups[entry].insert(result, *data);
    }
    // File numbers start at 1 and list positions at 0, so files of entry 7 go to m_aiHistory[6].
    // Entries without files stay as they are, and numbers past the end of the history are not
    // used.
    for (qsizetype i = 0; i < m_aiHistory.size(); ++i) {
        const auto group = groups.constFind(quint64(i + 1));
        if (group == groups.cend())
            continue;
        // Kept as the files they are: a picture is decoded when the wizard
        // shows it (aiHistoryResult), not when the document opens. A file
        // whose header no reader knows is left out as before.
        QVariantList data;
        // The map runs in ascending result number. A picture left out closes the gap: if only
        // results 1 and 3 are readable, result 3 gets index 1.
        for (const QByteArray& bytes : *group) {
            if (GXAIHistoryPictures::isReadablePicture(bytes))
                data.append(bytes);
        }
        if (data.isEmpty())
            continue;
        QVariantMap& entry = m_aiHistory[i];
        entry.remove(key_images);
        entry.insert(key_imagesData, data);
        // Only now can "imageIndex" be held to the results that exist.
        const qint64 index = std::clamp<qint64>(entry.value(key_imageIndex).toLongLong(), 0, data.size() - 1);
        // With 3 results a stored index of 5 has become 2, and -1 has become 0. The early exit on
        // empty data matters here, since clamp needs an upper bound that is not below 0.
        entry.insert(key_imageIndex, quint64(index));
    }
}

void GX3Document::loadAiStyleFromDocumentDictionary(const QVariantMap& dictionary)
{
    const QVariantMap ai = dictionary.value(key_aiParams).toMap();
    const QString name = ai.value(key_params).toMap().value(key_styleName).toString();
    // Cleared before the tests, so a document without a style does not keep one from an earlier
    // read. Name and style are set together or not at all.
    m_documentAIStyle.clear();
    m_documentAIStyleName.clear();
    if (name.isEmpty())
        return;
    QVariantMap style = ai.value(key_aiStyle).toMap();
    if (style.isEmpty())
        return;
    // Takes the name of the folder that holds the source: for "/a/b/design" it is "b". A
    // "folderID" already in the style is replaced.
    if (!m_sourceURL.isEmpty())
        style.insert(QStringLiteral("folderID"), QFileInfo(QFileInfo(m_sourceURL).absolutePath()).fileName());
    // Kept with the document; only a design opened from the gallery adds it
    // to the application's store (setAIStore): another document must not
    // change what every document offers.
    m_documentAIStyle = style;
    m_documentAIStyleName = name;
}

// ---- Preview cache files ------------------------------------------------------------

QString GX3Document::cachedPreviewPath()
{
    return QDir(documentFolder()).filePath(QStringLiteral("preview_%1.jpg").arg(previewDocumentGUID()));
}

// fileWrapperOfType tests for this file alone before it turns to either cached picture.
QString GX3Document::cachedThumbnailPath()
{
    return QDir(documentFolder()).filePath(QStringLiteral("thumb_%1.jpg").arg(previewDocumentGUID()));
}
