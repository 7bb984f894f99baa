#pragma once
// Where an installed client keeps its read-only assets.

#include <QString>

namespace clientcore {

// The folder of the faces, sounds, skins and pages for a program in
// `programDir`: share/zevi of the installation when the program runs from
// one (bin/ beside share/), else `programDir` itself, as in a build tree.
QString assetFolder(const QString& programDir);

}  // namespace clientcore
