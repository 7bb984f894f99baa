#pragma once
// The folders and files the client reads and writes.

#include <clientcore/common/Settings.h>

#include <QString>

namespace clientcore {

enum class Sound { Message, System, FriendOnline, FriendOffline };

class ClientPaths {
public:
    // Resolves every folder from the settings; empty settings take the
    // defaults: program folder = the running program's folder, data folder =
    // $XDG_DATA_HOME/zevi, temporary = the system's, received files = the
    // user's Downloads folder. Paths have no trailing separator.
    explicit ClientPaths(const ClientSettings& settings);

    // Creates the data folder with its VEVodur/ and RecvPic/ folders; false
    // when one of them cannot be made.
    bool ensureDataFolders() const;

    const QString& programFolder() const { return program_; }
    const QString& dataFolder() const { return data_; }
    const QString& tempFolder() const { return temp_; }
    const QString& receivedFolder() const { return received_; }
    QString logFolder() const;        // data/VEVodur
    QString pictureFolder() const;    // data/RecvPic
    QString accountListFile() const;  // data/LRecord.zk
    QString soundFile(Sound sound) const;
    // The face image of a face code 0..99: Faces/NN.gif beside the program.
    QString faceImage(int code) const;

private:
    QString program_, data_, temp_, received_;
};

}  // namespace clientcore
