/*
 * Tests how a service setting is looked up and how certificates are loaded from a PEM file. The
 * lookup test moves one key through unset, stored in the user defaults, and overridden by an
 * environment variable. The certificate test runs a table of paths and checks both the number of
 * certificates returned and the number of warnings logged under the test's own category.
 */
#include "Sources/Environment/GXServiceSettingsReader.h"

#include "GXWorkspaceFixture.h"
#include "Tests/Support/TLSTestServer.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

namespace {

Q_LOGGING_CATEGORY(lcServiceSettingsReaderTest, "glyphex.test.servicesettings")

// Warnings of the test's category, counted while the object lives.
class ServiceSettingsWarningCount
{
public:
    ServiceSettingsWarningCount()
    {
        // The count is static because a handler passed to Qt is a plain function and cannot
        // capture the object. Each new object therefore restarts it at zero, and two must not live
        // at once.
        s_count = 0;
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString&) {
            if (type == QtWarningMsg && context.category
                && QLatin1String(context.category) == QLatin1String("glyphex.test.servicesettings"))
                ++s_count;
        });
    }
    ~ServiceSettingsWarningCount() { qInstallMessageHandler(m_previous); }
    int count() const { return s_count; }

private:
    static inline int s_count = 0;
    QtMessageHandler m_previous = nullptr;
};

class GXServiceSettingsReaderTest : public GXWorkspaceFixture
{
protected:
    void TearDown() override
    {
        // The environment belongs to the whole process, so a value left here would reach later
        // tests.
        qunsetenv(kVariable);
        GXWorkspaceFixture::TearDown();
    }

    static constexpr const char* kVariable = "GLYPHEX_SERVICE_SETTINGS_READER_TEST";
    const QString kKey = QStringLiteral("GXServiceSettingsReaderTest");
};

TEST_F(GXServiceSettingsReaderTest, TheEnvironmentWinsOverTheDefaultsBothTrimmed)
{
    qunsetenv(kVariable);
    EXPECT_TRUE(GXServiceSettingsReader::setting(kVariable, kKey).isEmpty());

    GXWorkspace::userDefaults().setObject(QStringLiteral("  from-defaults \n"), kKey);
    EXPECT_EQ(GXServiceSettingsReader::setting(kVariable, kKey), QStringLiteral("from-defaults"));

    // A variable of blanks is no setting: the defaults answer.
    qputenv(kVariable, "   ");
    EXPECT_EQ(GXServiceSettingsReader::setting(kVariable, kKey), QStringLiteral("from-defaults"));

    qputenv(kVariable, " from-environment\t");
    EXPECT_EQ(GXServiceSettingsReader::setting(kVariable, kKey), QStringLiteral("from-environment"));
}

TEST_F(GXServiceSettingsReaderTest, TrustedCertificatesAreReadFromASmallPEMFile)
{
    const QByteArray pem = tlstest::makeSelfSignedCredentials().certificatePem;
    ASSERT_FALSE(pem.isEmpty());
    const QString good = path(QStringLiteral("good.pem"));
    writeFile(good, pem);
    const QString garbage = path(QStringLiteral("garbage.pem"));
    writeFile(garbage, "no certificate here");
    // A valid certificate at the start of a file larger than 1 MiB.
    const QString large = path(QStringLiteral("large.pem"));
    // The padding alone is 1048576 bytes, so the certificate in front pushes the file over the
    // limit. Blank lines do not spoil PEM, so size is the only reason to refuse it.
    writeFile(large, pem + QByteArray(1024 * 1024, '\n'));

    struct Case
    {
        QString path;
        qsizetype certificates;
        int warnings;
    };
    // An empty path yields nothing silently, while a named file that gives no certificate warns
    // exactly once.
    const Case cases[] = {
        {QString(), 0, 0},
        {good, 1, 0},
        {garbage, 0, 1},
        {large, 0, 1},
        {path(QStringLiteral("missing.pem")), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Built anew on each pass, so warnings from one case do not carry into the next.
        const ServiceSettingsWarningCount warnings;
        const QList<QSslCertificate> read =
            GXServiceSettingsReader::trustedCertificates(c.path, lcServiceSettingsReaderTest(), "test service");
        EXPECT_EQ(read.size(), c.certificates);
        EXPECT_EQ(warnings.count(), c.warnings);
    }
    // On an empty list value(0) gives a null certificate, so a failed read shows as a mismatch,
    // not an out-of-range access.
    EXPECT_EQ(GXServiceSettingsReader::trustedCertificates(good, lcServiceSettingsReaderTest(), "test service").value(0),
              QSslCertificate(pem, QSsl::Pem));
}

} // namespace
