/*
 * Returns one table of this library's call exports, built once as a function-local static in
 * MediaTable's field order. Its `size` field lets a loader check that its layout matches.
 */
#include <camwave/camwave.h>
#include <mediabridge/mediabridge.h>

const MediaTable* MediabridgeTable() {
    static const MediaTable table{static_cast<int>(sizeof(MediaTable)),
                                  &InitMediaNet,
                                  &AskMedia,
                                  &CloseMedia,
                                  &ShowNetVideo,
                                  &CenterNetVideo,
                                  &SetMediaDevices,
                                  &SetEchoCancellation,
                                  &SetTestPicture,
                                  &HideNetVideo};
    return &table;
}
