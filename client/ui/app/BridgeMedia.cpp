/*
 * Implements the call control's media interface on top of a function table exported by a library
 * in the program folder. media() loads that library on first use, resolves the table, checks its
 * size and caches it. Every other method except closeMedia goes through media(), so the first of
 * them triggers the load. closeMedia reads table_ directly and so never loads the library just to
 * close it.
 */
#include "BridgeMedia.h"

#include <clientcore/common/Diagnostics.h>
#include <mediabridge/MediaTable.h>

#include <QCoreApplication>

BridgeMedia::BridgeMedia(const clientcore::ClientSettings& settings)
    : settings_(settings),
      library_(QCoreApplication::applicationDirPath() + QStringLiteral("/mediabridge")) {}

// tried_ limits loading to one attempt. After a failed load, this and every later call return null
// without retrying or logging again.
const MediaTable* BridgeMedia::media() {
    if (tried_) return table_;
    tried_ = true;
    using Lookup = const MediaTable* (*)();
    auto lookup = reinterpret_cast<Lookup>(library_.resolve(MEDIABRIDGE_TABLE_SYMBOL));
    const MediaTable* table = lookup ? lookup() : nullptr;
    // The table reports its own size, and a table smaller than this build's MediaTable is refused,
    // so every entry this code calls is present.
    if (!table || table->size < static_cast<int>(sizeof(MediaTable))) {
        qCWarning(clientcore::lcMedia)
            << "media library not usable:" << library_.fileName() << library_.errorString();
        return nullptr;
    }
    qCInfo(clientcore::lcMedia) << "media library loaded:" << library_.fileName();
    table_ = table;
    return table_;
}

void BridgeMedia::useDevices(const QString& microphone, const QString& speaker,
                             const QString& camera, bool echoCancellation) {
    const MediaTable* m = media();
    if (!m) return;
    m->setMediaDevices(microphone.toUtf8().constData(), speaker.toUtf8().constData(),
                       camera.toUtf8().constData());
    m->setEchoCancellation(echoCancellation);
}

// Before each start the stored device and echo-cancellation settings are applied again; useDevices
// calls media() once more, which now returns the cached table.
bool BridgeMedia::initMediaNet(int relayPort, const QString& relayAddress) {
    const MediaTable* m = media();
    if (!m) return false;
    useDevices(settings_.microphone(), settings_.speaker(), settings_.camera(),
               settings_.echoCancellation());
    // A video call works on a machine without a camera too.
    m->setTestPicture(true);
    return m->initMediaNet(relayPort, relayAddress.toLatin1().constData());
}

// Without a usable library the request is silently dropped.
void BridgeMedia::askMedia(int sessionKind, const QString& ownAccount, const QString& peerAccount) {
    if (const MediaTable* m = media())
        m->askMedia(sessionKind, ownAccount.toLatin1().constData(),
                    peerAccount.toLatin1().constData());
}

void BridgeMedia::centerNetVideo() {
    if (const MediaTable* m = media()) m->centerNetVideo();
}

void BridgeMedia::showNetVideo() {
    if (const MediaTable* m = media()) m->showNetVideo();
}

void BridgeMedia::closeMedia() {
    // Nothing to close in a process that never loaded the library. However
    // the call ended, its video window goes with it.
    if (!table_) return;
    // The media is closed first and the video window hidden after it.
    table_->closeMedia();
    table_->hideNetVideo();
}
