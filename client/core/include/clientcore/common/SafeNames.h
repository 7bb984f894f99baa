#pragma once
// Checks for names that come from the server or from peers before they become
// part of a file path.

#include <QString>

namespace clientcore {

// True for a non-empty text of decimal digits only (at most 19 of them, the
// width of an account field).
bool isPlainAccountNumber(const QString& account);

// True for a received picture name that may be written under RecvPic/:
// 32 hexadecimal digits, a dot and one of gif, jpg, jpeg, bmp, png.
bool isSafePictureName(const QString& name);

}  // namespace clientcore
