// Makes the shading balls the application ships: the default ball
// "DefaultBall.xml", a few colour balls per category under
// "Content/Shaders", and the picture "circle" (a white disc) over which the
// ball filters make their height maps. The balls are written by the custom
// ball editor's own writer, so their miniatures are its rendering.
//
//   gx_shading_balls <resources folder>
#include "Sources/Core3/Shading/GXCustomShaderModel.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {

// Rows are filled by position, so the member order is the order of the values in main. applyRecipe
// reads only the colours and numbers; main's loop builds the folder and file name from category
// and name.
struct BallRecipe
{
    const char* category;
    const char* name;
    QColor ball, diffuse, spec;
    double azimuth, elevation, specShine, specSpot, diffuseShine, diffuseSpot;
    // One further highlight when `extraSpot` > 0.
    double extraAzimuth = 0, extraElevation = 0, extraSpot = 0;
};

// Expects one model to be reused for ball after ball, as main does. The reset has to come first: a
// setting not assigned below would otherwise carry over from the previous ball.
void applyRecipe(GXCustomShaderModel& model, const BallRecipe& r)
{
    model.toDefault();
    model.colorBall = r.ball;
    model.colorDiffuse = r.diffuse;
    model.colorSpec = r.spec;
    model.azimuth = r.azimuth;
    model.elevation = r.elevation;
    model.specShine = r.specShine;
    model.specSpot = r.specSpot;
    model.diffiseShine = r.diffuseShine;
    model.diffuseSpot = r.diffuseSpot;
    // A row that stops after diffuseSpot, such as "Green Matte", leaves extraSpot at 0 and adds
    // nothing here. "Red Glossy" ends in 2.4, 0.4, 0.4 and gets a second highlight at azimuth 2.4,
    // elevation 0.4 and spot 0.4, with the fixed shine and white colour.
    if (r.extraSpot > 0)
        model.addHighlightWithDictionary({{QStringLiteral("azimuth"), r.extraAzimuth},
                                          {QStringLiteral("elevation"), r.extraElevation},
                                          {QStringLiteral("shine"), 20.0},
                                          {QStringLiteral("spot"), r.extraSpot},
                                          {QStringLiteral("border"), 0.0},
                                          {QStringLiteral("color"), QColor(Qt::white)}});
}

bool writeCircle(const QString& resources)
{
    QImage circle(512, 512, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the ellipse leaves the corners untouched, so
    // they must be cleared first.
    circle.fill(Qt::transparent);
    QPainter painter(&circle);
    painter.setRenderHint(QPainter::Antialiasing);
    // An outline would be stroked half outside the ellipse, which already touches all four picture
    // edges.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(0, 0, 512, 512));
    painter.end();
    // QImage::save does not create folders. If the folder cannot be made, the save fails and main
    // reports it.
    QDir().mkpath(resources + QStringLiteral("/Images"));
    return circle.save(resources + QStringLiteral("/Images/circle.png"), "PNG");
}

} // namespace

int main(int argc, char** argv)
{
    // Must precede the QGuiApplication, whose constructor picks the platform; offscreen lets the
    // tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    const QString resources = QString::fromLocal8Bit(argv[1]);
    if (!writeCircle(resources)) {
        std::fprintf(stderr, "cannot write the circle picture\n");
        return 1;
    }

    GXCustomShaderModel model;
    // The default ball: a green ball, a blue diffuse light and a white
    // highlight from the upper right.
    applyRecipe(model, {"", "DefaultBall", QColor::fromRgbF(0.1, 0.6, 0.15), QColor::fromRgbF(0.2, 0.35, 1.0),
                        Qt::white, 0.6, 1.1, 3, 1, 0.5, 0.8});
    // Needs no mkpath of its own: writeCircle ran first and created the resources folder along
    // with Images.
    if (!model.saveToXMLFile(resources + QStringLiteral("/DefaultBall.xml"))) {
        std::fprintf(stderr, "cannot write the default ball\n");
        return 1;
    }

    // Rows of a category need not stand together, since the loop makes the folder for each ball
    // and mkpath succeeds when it already exists.
    const BallRecipe balls[] = {
        {"Glossy", "Red Glossy", QColor(200, 20, 30), QColor(255, 120, 90), Qt::white, 5.6, 1.05, 8, 1, 0.6, 0.9,
         2.4, 0.4, 0.4},
        {"Glossy", "Blue Glossy", QColor(20, 60, 190), QColor(90, 170, 255), Qt::white, 5.8, 1.0, 9, 1, 0.5, 1.0,
         2.6, 0.35, 0.35},
        {"Glossy", "Gold Glossy", QColor(170, 110, 10), QColor(255, 215, 90), QColor(255, 250, 220), 0.5, 1.1, 6, 1,
         0.4, 1.0, 3.6, 0.3, 0.5},
        {"Matte", "Green Matte", QColor(40, 130, 50), QColor(160, 230, 120), QColor(220, 255, 210), 5.5, 0.9, 1.5,
         0.5, 0.3, 0.9},
        {"Matte", "Orange Matte", QColor(210, 90, 10), QColor(255, 190, 110), QColor(255, 235, 200), 0.8, 0.95, 1.2,
         0.5, 0.3, 0.9},
        {"Basic", "White Plastic", QColor(225, 225, 225), QColor(255, 255, 255), Qt::white, 5.7, 1.0, 7, 0.9, 0.4,
         0.6},
        {"Basic", "Black Plastic", QColor(25, 25, 30), QColor(90, 90, 110), Qt::white, 5.7, 1.0, 7, 1, 0.4, 0.8,
         2.5, 0.4, 0.3},
        {"Matte", "Violet Matte", QColor(90, 40, 150), QColor(190, 140, 255), QColor(235, 220, 255), 5.9, 0.85, 1.4,
         0.5, 0.3, 0.9},
    };
    for (const BallRecipe& ball : balls) {
        applyRecipe(model, ball);
        const QString folder = resources + QStringLiteral("/Content/Shaders/") + QString::fromLatin1(ball.category);
        QDir().mkpath(folder);
        // The first failure ends the run with 1; balls written before it stay on disk.
        if (!model.saveToXMLFile(folder + QLatin1Char('/') + QString::fromLatin1(ball.name))) {
            std::fprintf(stderr, "cannot write %s\n", ball.name);
            return 1;
        }
    }
    return 0;
}
