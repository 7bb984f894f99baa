/*
 * Turns sound and notice requests into signals for the interface and drops both while
 * do-not-disturb is set; box() always emits its message box.
 */
#include <clientcore/common/Alerts.h>

namespace clientcore {

void Alerts::sound(Sound s) {
    if (!switches_.doNotDisturb.load()) emit playSound(paths_.soundFile(s));
}

void Alerts::notify(const QString& text, MessageIcon icon) {
    if (!switches_.doNotDisturb.load()) box(text, icon);
}

void Alerts::box(const QString& text, MessageIcon icon) {
    emit messageBox(text, QStringLiteral("提示"), icon);
}

}  // namespace clientcore
