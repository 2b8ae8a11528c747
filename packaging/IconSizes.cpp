// Writes each image of the window's icon (res/images/zemlo.ico) as a PNG in the freedesktop
// icon theme's layout, NxN/apps/NAME.png, so the menu shows the very pictures the window shows.
// Usage: zemlo_icon_sizes ICON.ico OUTPUT-FOLDER NAME
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <set>

int main(int argc, char** argv) {
    // Only for the image format plugins' search path (the .ico reader is a plugin).
    QCoreApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ICON.ico OUTPUT-FOLDER NAME\n", argv[0]);
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]), "ico");
    const QDir out(QString::fromLocal8Bit(argv[2]));
    const QString name = QString::fromLocal8Bit(argv[3]);
    std::set<int> sizes;
    for (int i = 0; i < reader.imageCount(); ++i) {
        if (!reader.jumpToImage(i)) {
            break;
        }
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull() || image.width() != image.height()) {
            std::fprintf(stderr, "%s: image %d of %s is not a square picture\n", argv[0], i,
                         argv[1]);
            return 1;
        }
        // The theme holds one picture a size: the first one of each size wins.
        if (!sizes.insert(image.width()).second) {
            continue;
        }
        const QString folder = QStringLiteral("%1x%1/apps").arg(image.width());
        if (!out.mkpath(folder) ||
            !image.save(out.filePath(folder + QLatin1Char('/') + name + QStringLiteral(".png")),
                        "PNG")) {
            std::fprintf(stderr, "%s: cannot write the %dx%d picture under %s\n", argv[0],
                         image.width(), image.width(), argv[2]);
            return 1;
        }
    }
    if (sizes.empty()) {
        std::fprintf(stderr, "%s: no picture in %s: %s\n", argv[0], argv[1],
                     reader.errorString().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
