// Shader descriptions read back, older ones brought to the current scale.

#include "Sources/Environment/GXWorkspaceFixture.h"

#include <numbers>

namespace {

using GXWorkspaceShaders = GXWorkspaceFixture;

} // namespace

TEST_F(GXWorkspaceShaders, CurrentAndPictureDescriptionsComeBackAsRead)
{
    const struct
    {
        const char* what;
        QVariantMap description;
    } cases[] = {
        {"version 3", {{QStringLiteral("version"), 3}, {QStringLiteral("azimuth"), 0.5}}},
        {"picture", {{QStringLiteral("version"), 1}, {QStringLiteral("isImage"), true}, {QStringLiteral("azimuth"), 0.5}}},
    };
    for (const auto& c : cases) {
        const QString file = path(QStringLiteral("ball.xml"));
        writeFile(file, GXWorkspace::XMLData(c.description));
        const QVariantMap read = GXWorkspace::readCustomShaderDictionaryFromFile(file);
        EXPECT_EQ(read.value(QStringLiteral("azimuth")).toDouble(), 0.5) << c.what;
        EXPECT_EQ(read.keys(), c.description.keys()) << c.what;
    }
}

TEST_F(GXWorkspaceShaders, OlderDescriptionsAreConvertedExactly)
{
    const QString file = path(QStringLiteral("old.xml"));
    writeFile(file, GXWorkspace::XMLData(QVariantMap{{QStringLiteral("azimuth"), 0.25},
                                                     {QStringLiteral("elevation"), 2.0},
                                                     {QStringLiteral("specBorder"), 4.0},
                                                     {QStringLiteral("diffuseBorder"), 4.0},
                                                     {QStringLiteral("version"), 1}}));
    const QVariantMap read = GXWorkspace::readCustomShaderDictionaryFromFile(file);
    EXPECT_EQ(read.value(QStringLiteral("azimuth")).toDouble(), std::numbers::pi / 2.0);
    EXPECT_EQ(read.value(QStringLiteral("elevation")).toDouble(), std::numbers::pi);
    EXPECT_EQ(read.value(QStringLiteral("specBorder")).toDouble(), 0.10000000149011612);
    EXPECT_EQ(read.value(QStringLiteral("diffuseBorder")).toDouble(), 0.10000000149011612);
    // Missing numbers are converted as 0 and so added; no highlights is an
    // empty list.
    EXPECT_EQ(read.value(QStringLiteral("rotate")).toDouble(), 0.0);
    EXPECT_TRUE(read.contains(QStringLiteral("diffiseShine")));
    EXPECT_EQ(read.value(QStringLiteral("miniSpecular")).toList(), QVariantList());

    writeFile(file, GXWorkspace::XMLData(QVariantMap{
                        {QStringLiteral("rotate"), 0.5},
                        {QStringLiteral("elevation"), 1.17},
                        {QStringLiteral("miniSpecular"),
                         QVariantList{QVariantMap{{QStringLiteral("azimuth"), 0.5}, {QStringLiteral("border"), 4.0},
                                                  {QStringLiteral("elevation"), 2.0}}}}}));
    const QVariantMap second = GXWorkspace::readCustomShaderDictionaryFromFile(file);
    EXPECT_EQ(second.value(QStringLiteral("rotate")).toDouble(), std::numbers::pi);
    EXPECT_EQ(second.value(QStringLiteral("elevation")).toDouble(), 0.0);
    const QVariantMap specular = second.value(QStringLiteral("miniSpecular")).toList().value(0).toMap();
    EXPECT_EQ(specular.value(QStringLiteral("azimuth")).toDouble(), std::numbers::pi);
    EXPECT_EQ(specular.value(QStringLiteral("elevation")).toDouble(), std::numbers::pi);
    EXPECT_EQ(specular.value(QStringLiteral("border")).toDouble(), 0.10000000149011612);
    EXPECT_TRUE(specular.contains(QStringLiteral("shine")));
}

TEST_F(GXWorkspaceShaders, UnreadableFilesGiveNothing)
{
    writeFile(path(QStringLiteral("list.xml")), GXWorkspace::XMLData(QVariantList{1, 2}));
    writeFile(path(QStringLiteral("junk.xml")), "not a property list");
    EXPECT_TRUE(GXWorkspace::readCustomShaderDictionaryFromFile(path(QStringLiteral("list.xml"))).isEmpty());
    EXPECT_TRUE(GXWorkspace::readCustomShaderDictionaryFromFile(path(QStringLiteral("junk.xml"))).isEmpty());
    EXPECT_TRUE(GXWorkspace::readCustomShaderDictionaryFromFile(path(QStringLiteral("none.xml"))).isEmpty());
}
