/*
 * Builds the picture browser: a tree that shows only folders, a combo box of the folders visited,
 * a list of the picture files in the current folder, and a preview frame that also shows the
 * picture's width and height. Clicking a tree node and picking a combo entry both go through
 * showFolder, which makes the path absolute, records it in the combo box and refills the list.
 * Changing the list row or the no-preview box goes through showPreview, which reads the selected
 * path through chosenFile. The folder the browser opens at is kept in one function-local static
 * that every instance shares, read through lastFolder and replaced through setLastFolder.
 */
#include "PictureChoiceDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QStandardPaths>
#include <QTreeView>
#include <QVBoxLayout>

#include "PictureIntake.h"

namespace {
// A function-local static is created on first use, so it needs no ordering against other globals;
// it starts empty and lastFolder fills it on first read.
QString& lastFolderRef() {
    static QString folder;
    return folder;
}
// Falls back to the home folder when the platform reports no pictures location, so neither
// lastFolder nor setLastFolder ever stores an empty folder.
QString picturesFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return pictures.isEmpty() ? QDir::homePath() : pictures;
}
// Pictures larger than this in either direction are scaled down to fit in the preview; smaller
// ones are shown at their own size.
const QSize kPreviewSize(200, 160);
}  // namespace

QString PictureChoiceDialog::lastFolder() {
    if (lastFolderRef().isEmpty()) lastFolderRef() = picturesFolder();
    return lastFolderRef();
}

void PictureChoiceDialog::setLastFolder(const QString& folder) {
    // An empty folder resets the shared folder to the pictures folder instead of storing an empty
    // path.
    lastFolderRef() = folder.isEmpty() ? picturesFolder() : folder;
}

PictureChoiceDialog::PictureChoiceDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("选择你要发送的图片"));
    model_ = new QFileSystemModel(this);
    // Only folders and drives appear in the tree, and "." and ".." are left out; files appear only
    // in files_.
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model_->setRootPath(QDir::rootPath());
    tree_ = new QTreeView(this);
    tree_->setModel(model_);
    // The file-system model's columns after the name (size, type, date) are hidden, so the tree
    // shows names only.
    for (int c = 1; c < model_->columnCount(); ++c) tree_->hideColumn(c);
    tree_->setHeaderHidden(true);
    visited_ = new QComboBox(this);
    visited_->setObjectName(QStringLiteral("visitedFolders"));
    files_ = new QListWidget(this);
    files_->setObjectName(QStringLiteral("pictureFiles"));
    auto* frame = new QGroupBox(QStringLiteral("图像预览："), this);
    preview_ = new QLabel(frame);
    preview_->setObjectName(QStringLiteral("preview"));
    preview_->setFixedSize(kPreviewSize);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setFrameShape(QFrame::StyledPanel);
    sizes_ = new QLabel(frame);
    sizes_->setObjectName(QStringLiteral("pictureSize"));
    noPreview_ = new QCheckBox(QStringLiteral("不显示图像"), frame);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(preview_);
    frameLayout->addWidget(sizes_);
    frameLayout->addWidget(noPreview_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    // The combo box spans all three columns of row 0, the tree, file list and preview frame sit
    // side by side in row 1, and the buttons span row 2.
    grid->addWidget(visited_, 0, 0, 1, 3);
    grid->addWidget(tree_, 1, 0);
    grid->addWidget(files_, 1, 1);
    grid->addWidget(frame, 1, 2);
    grid->addWidget(buttons, 2, 0, 1, 3);
    resize(720, 380);

    connect(tree_, &QTreeView::clicked, this,
            [this](const QModelIndex& index) { showFolder(model_->filePath(index)); });
    connect(visited_, &QComboBox::activated, this,
            [this](int i) { showFolder(visited_->itemText(i)); });
    // The row number is dropped; showPreview reads the current item itself through chosenFile.
    connect(files_, &QListWidget::currentRowChanged, this, &PictureChoiceDialog::showPreview);
    connect(files_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(noPreview_, &QCheckBox::toggled, this, &PictureChoiceDialog::showPreview);
    // showPreview runs after showFolder because no item is current yet, so the preview starts
    // empty and both sizes read 0.
    showFolder(lastFolder());
    showPreview();
}

void PictureChoiceDialog::showFolder(const QString& folder) {
    // Relative input becomes absolute, so the combo box compares one form of each path and lists a
    // folder only once.
    folder_ = QDir(folder).absolutePath();
    if (visited_->findText(folder_) < 0) visited_->addItem(folder_);
    // findText runs again after the add, so the index is correct whether or not the folder was
    // new.
    visited_->setCurrentIndex(visited_->findText(folder_));
    const QModelIndex index = model_->index(folder_);
    tree_->setCurrentIndex(index);
    tree_->scrollTo(index);
    files_->clear();
    QFileIconProvider icons;
    // Only files are listed, sorted by name, and isPictureName filters them; names the session
    // refuses only for size still count, so oversized pictures appear here too.
    const QFileInfoList entries = QDir(folder_).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& info : entries) {
        if (!PictureIntake::isPictureName(info.fileName())) continue;
        auto* item = new QListWidgetItem(icons.icon(info), info.fileName(), files_);
        // The item text is only the file name, so the absolute path is stored under UserRole for
        // chosenFile to read back.
        item->setData(Qt::UserRole, info.absoluteFilePath());
    }
}

QString PictureChoiceDialog::chosenFile() const {
    const QListWidgetItem* item = files_->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void PictureChoiceDialog::showPreview() {
    const QString path = chosenFile();
    QSize size;
    if (noPreview_->isChecked()) {
        preview_->setPixmap({});
        preview_->setText(QStringLiteral("\n\n\n\n      处于非预览状态！"));
    } else if (!path.isEmpty()) {
        QImageReader reader(path);
        // The image is decoded in full here; a failed read gives a null image and a preview with
        // no picture.
        const QImage image = reader.read();
        size = image.size();
        preview_->setText({});
        // Example: 150x100 bounded to 200x160 is still 150x100, so it is shown unscaled; 400x100
        // bounds to 200x100, which differs, so it is scaled keeping the aspect ratio to 200x50.
        preview_->setPixmap(QPixmap::fromImage(
            image.size().boundedTo(kPreviewSize) == image.size()
                ? image
                : image.scaled(kPreviewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    } else {
        preview_->setPixmap({});
        preview_->setText({});
    }
    // In the two branches without an image, size stays default-constructed at -1x-1, so std::max
    // turns both numbers into 0.
    sizes_->setText(QStringLiteral("宽度：%1 象素\n高度：%2 象素")
                        .arg(std::max(0, size.width()))
                        .arg(std::max(0, size.height())));
}
