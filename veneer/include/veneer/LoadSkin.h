#pragma once
// The flat entry points of the library for a program that loads it at run
// time (QLibrary) instead of linking it: one process-wide CInitVeneer,
// made on the first LoadSkin and owned by the application object.

extern "C" {
// Installs the skin of a file (or changes to it when one is installed).
// False when the file cannot be read or is damaged: the windows then keep
// the skin they had, or none.
__attribute__((visibility("default"))) bool LoadSkin(const char* path);
__attribute__((visibility("default"))) void ModifyHue(int percent);
__attribute__((visibility("default"))) void UnInstallSkin();
// Why the last LoadSkin failed (UTF-8), empty after a success.
__attribute__((visibility("default"))) const char* LastSkinError();
}
