#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QListWidget;
class QTreeView;

// The picture browser of a chat window: a folder tree, the folders visited so
// far, the picture files of the current folder and a preview with the
// picture's size. The folder it opens at is shared by all chat windows.
class PictureChoiceDialog : public QDialog {
    Q_OBJECT
public:
    explicit PictureChoiceDialog(QWidget* parent = nullptr);

    // The chosen file, empty when none was chosen.
    QString chosenFile() const;
    // The folder the browser opens at: at first the user's pictures folder.
    static QString lastFolder();
    static void setLastFolder(const QString& folder);

    // Lists the picture files of a folder and makes it the current one.
    void showFolder(const QString& folder);
    QListWidget* fileList() const { return files_; }
    QLabel* preview() const { return preview_; }
    QLabel* sizeLabel() const { return sizes_; }
    QCheckBox* noPreview() const { return noPreview_; }

private:
    void showPreview();

    QFileSystemModel* model_;
    QTreeView* tree_;
    QComboBox* visited_;
    QListWidget* files_;
    QLabel* preview_;
    QLabel* sizes_;
    QCheckBox* noPreview_;
    QString folder_;
};
