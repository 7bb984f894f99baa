#pragma once

#include <QString>

// Where the client finds the read-only files it ships beside itself:
// Faces/, sound/ and icons/ in the program folder. Tests and the demo may
// point it at another folder.
namespace AssetPaths {

// The program folder with a trailing slash (the folder of the running program
// unless overridden).
QString programFolder();
void setProgramFolder(const QString& folder);

// "Faces/NN.gif" for a face number: numbers below 10 get a leading zero.
QString faceFile(int number);
// "Faces/" + name + ".gif" for a code text such as "12" or "100".
QString faceFileForCode(const QString& code);
// The name of a face ("Faces/names.txt"); empty when it has none.
QString faceName(int number);
// The picture mark shown before the first picture of a conversation.
QString pictureMarkFile();
// "sound/" + name, for msg.wav, global.wav, system.wav and down.wav.
QString soundFile(const QString& name);
// "icons/" + name.
QString iconFile(const QString& name);
// Tree icon by its index 0..12.
QString treeIconFile(int index);

}  // namespace AssetPaths
