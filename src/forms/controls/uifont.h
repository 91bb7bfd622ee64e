#pragma once

// The font of the program's windows: SimSun at 12 pixels, as the skins are drawn for, with
// the CJK fonts a Linux desktop usually has standing in for it.

#include <QFont>
#include <QString>

namespace lumora {

inline QFont WindowFont() {
  QFont font;
  font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei"),
                    QStringLiteral("Noto Sans CJK SC")});
  font.setPixelSize(12);
  return font;
}

}  // namespace lumora
