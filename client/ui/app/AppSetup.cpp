#include "AppSetup.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>

#include "AssetPaths.h"

namespace AppSetup {

void configure(QApplication& app) {
  QApplication::setApplicationName(QStringLiteral("zevi"));
  QApplication::setApplicationVersion(QStringLiteral("0.1.0"));
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(QIcon(AssetPaths::iconFile(QStringLiteral("zevi.png"))));
  // Prefer a font that has every Chinese text of the windows.
  const QStringList families = QFontDatabase::families();
  for (const char* name : {"Noto Sans CJK SC", "Noto Sans SC", "WenQuanYi Micro Hei", "Droid Sans Fallback"}) {
    if (families.contains(QString::fromLatin1(name))) {
      QFont font(QString::fromLatin1(name));
      font.setPixelSize(12);
      app.setFont(font);
      break;
    }
  }
}

}  // namespace AppSetup
