#include "gui/vcl/graphics.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <cstdlib>

namespace vcl {

QColor ToQColor(TColor c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

namespace {
// Debian's fonts-wine ships a Tahoma of the build the forms were laid out with, in a folder that
// fontconfig does not search.
constexpr const char* kTahomaFiles[] = {"/usr/share/wine/fonts/tahoma.ttf",
                                        "/usr/share/wine/fonts/tahomabd.ttf"};
}  // namespace

QFont FormFont(int height, bool bold) {
    static const QString family = [] {
        for (const char* file : kTahomaFiles) {
            if (QFileInfo::exists(file)) QFontDatabase::addApplicationFont(file);
        }
        const QStringList families = QFontDatabase::families();
        for (const char* name : {"Tahoma", "DejaVu Sans"}) {
            if (families.contains(name)) return QString(name);
        }
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    QFont font(family);
    font.setPixelSize(std::abs(height));
    font.setBold(bold);
    return font;
}

}  // namespace vcl
