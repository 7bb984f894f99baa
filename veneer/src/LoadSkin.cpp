/*
 * Plain C entry points over one CInitVeneer, created on first use and parented to the application;
 * the QPointer lets a deleted instance be made again.
 */
#include "veneer/LoadSkin.h"

#include <QApplication>
#include <QByteArray>
#include <QPointer>

#include "veneer/InitVeneer.h"

namespace {

QPointer<veneer::CInitVeneer> gVeneer;
QByteArray gError;

veneer::CInitVeneer* instance() {
    if (!gVeneer) gVeneer = new veneer::CInitVeneer(qApp);
    return gVeneer;
}

}  // namespace

bool LoadSkin(const char* path) {
    if (!qApp || !path) return false;
    veneer::CInitVeneer* v = instance();
    const bool ok = v->InstallSkin(QString::fromUtf8(path));
    gError = ok ? QByteArray() : v->lastError().toUtf8();
    return ok;
}

void ModifyHue(int percent) {
    if (qApp) instance()->ModifyHue(percent);
}

void UnInstallSkin() {
    if (gVeneer) gVeneer->UnInstallSkin();
}

// Empty after a successful load; the text is replaced on the next LoadSkin.
const char* LastSkinError() {
    return gError.constData();
}
