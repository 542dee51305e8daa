#include "gui/vcl/graphics.h"

#include <QFontDatabase>
#include <cstdlib>

namespace vcl {

QColor ToQColor(TColor c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QFont FormFont(int height, bool bold) {
    static const QString family = [] {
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
