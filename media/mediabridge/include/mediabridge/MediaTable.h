#pragma once
// The flat exports a program needs for calls, as one table under a plain C
// name, for programs that load this library only when the first call needs
// it (the media engine, its codecs and devices then cost nothing before).
// It also carries the device settings of the capture and playback library
// this one is linked with.

struct MediaTable {
    int size;  // sizeof(MediaTable) of the library that filled it
    bool (*initMediaNet)(int relayPort, const char* relayAddress);
    void (*askMedia)(int kind, const char* ownAccount, const char* peerAccount);
    void (*closeMedia)();
    bool (*showNetVideo)();
    bool (*centerNetVideo)();
    void (*setMediaDevices)(const char* microphone, const char* speaker, const char* camera);
    void (*setEchoCancellation)(bool on);
    void (*setTestPicture)(bool on);
    bool (*hideNetVideo)();
};

// The name a loader looks up.
#define MEDIABRIDGE_TABLE_SYMBOL "MediabridgeTable"
extern "C" const MediaTable* MediabridgeTable();
