/*
 * Shows send and receive progress as two bars with status labels, all in one grid. Each bar has
 * its own QVariantAnimation that moves the value toward the latest report, and the target fields
 * record where each bar is heading. A received file turns the receive label into rich text with
 * file links. Clicking a link emits openRequested with the local path.
 */
#include "FileProgressPanel.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QUrl>
#include <QVariantAnimation>

namespace {

// Duration of one glide. A report arriving sooner stops the running glide and starts the next from
// the bar's current value.
constexpr int kGlideMs = 250;

QLabel* statusLabel(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setMinimumHeight(56);
    return l;
}

// Status texts arrive with "\r\n" breaks, which become "\n" for the plain-text label.
QString shown(const QString& text) {
    QString t = text;
    return t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

FileProgressPanel::FileProgressPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fileProgressPanel"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(3);
    sendBar_ = new QProgressBar(this);
    receiveBar_ = new QProgressBar(this);
    for (QProgressBar* bar : {sendBar_, receiveBar_}) {
        bar->setRange(0, 1);
        bar->setValue(0);
        bar->setTextVisible(false);
        bar->setFixedHeight(12);
    }
    stop_ = new QToolButton(this);
    stop_->setText(QStringLiteral("*"));
    stop_->setFixedSize(16, 14);
    stop_->setToolTip(QStringLiteral("停止发送"));
    sendStatus_ = statusLabel(this);
    receiveStatus_ = statusLabel(this);
    // Only the receive label takes link clicks, which showReceivedFile's links need.
    receiveStatus_->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                            Qt::LinksAccessibleByKeyboard);
    grid->addWidget(new QLabel(QStringLiteral("发送文件进度"), this), 0, 0, 1, 2);
    grid->addWidget(sendBar_, 1, 0);
    grid->addWidget(stop_, 1, 1);
    grid->addWidget(sendStatus_, 2, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("文件接收进度"), this), 3, 0, 1, 2);
    grid->addWidget(receiveBar_, 4, 0, 1, 2);
    grid->addWidget(receiveStatus_, 5, 0, 1, 2);
    grid->setRowStretch(6, 1);

    auto glide = [this](QProgressBar* bar) {
        auto* a = new QVariantAnimation(this);
        a->setDuration(kGlideMs);
        connect(a, &QVariantAnimation::valueChanged, bar,
                [bar](const QVariant& v) { bar->setValue(v.toInt()); });
        return a;
    };
    sendGlide_ = glide(sendBar_);
    receiveGlide_ = glide(receiveBar_);
    connect(stop_, &QToolButton::clicked, this, &FileProgressPanel::stopRequested);
    connect(receiveStatus_, &QLabel::linkActivated, this,
            [this](const QString& link) { emit openRequested(QUrl(link).toLocalFile()); });
}

void FileProgressPanel::setProgress(QProgressBar* bar, QVariantAnimation* glide, int* target,
                                    qint64 value, qint64 maximum) {
    // Sizes stay below 2 GiB: the sender refuses bigger files.
    const int max = static_cast<int>(std::clamp<qint64>(maximum, 1, INT_MAX));
    const int to = static_cast<int>(std::clamp<qint64>(value, 0, max));
    *target = to;
    glide->stop();
    // Example: range 0..1000 at 200, then a report of 600 of 1000, glides from 200 to 600. A
    // report of 100 of 1000, or of any value of 2000, sets the range and value at once.
    if (bar->maximum() != max || to < bar->value()) {
        // A new transfer, or the bar going back: no glide.
        bar->setRange(0, max);
        bar->setValue(to);
        return;
    }
    glide->setStartValue(bar->value());
    glide->setEndValue(to);
    glide->start();
}

void FileProgressPanel::setSendProgress(qint64 value, qint64 maximum) {
    setProgress(sendBar_, sendGlide_, &sendTarget_, value, maximum);
}

void FileProgressPanel::setReceiveProgress(qint64 value, qint64 maximum) {
    setProgress(receiveBar_, receiveGlide_, &receiveTarget_, value, maximum);
}

void FileProgressPanel::setSendStatus(const QString& text) {
    sendStatus_->setTextFormat(Qt::PlainText);
    sendStatus_->setText(shown(text));
}

void FileProgressPanel::setReceiveStatus(const QString& text) {
    receiveStatus_->setTextFormat(Qt::PlainText);
    receiveStatus_->setText(shown(text));
}

// The current plain text is HTML-escaped and its "\n" becomes "<br>". The two file URLs are
// appended as links. A later setReceiveStatus returns the label to plain text and removes the
// links.
void FileProgressPanel::showReceivedFile(const QString& path) {
    const QString text =
        receiveStatus_->text().toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    const QString file = QUrl::fromLocalFile(path).toString();
    const QString folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath()).toString();
    receiveStatus_->setTextFormat(Qt::RichText);
    receiveStatus_->setText(
        text + QStringLiteral("<br><a href=\"%1\">打开文件</a> <a href=\"%2\">打开文件夹</a>")
                   .arg(file.toHtmlEscaped(), folder.toHtmlEscaped()));
}
