/*
 * A chat-history search window that holds no data of its own. refresh builds a HistoryQuery from
 * the box and the filters, and appendPage calls search_ for one page of up to kResults messages.
 * Each result row is a rich-text QLabel whose parts are stored as properties, so paintRow can
 * recolour the row when it is selected. A full page moves query_ past its last result and adds a
 * "更多" row; choosing that row or scrolling to the end appends the next page. Choosing a result
 * asks around_ for the messages near it and shows them with the hit anchored. Filter changes rerun
 * refresh at once, while typing waits for the single-shot timer.
 */
#include "HistoryWindow.h"

#include <clientcore/chats/ChatLine.h>
#include <clientcore/history/LogEntries.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Each keystroke restarts the timer, so a search runs only once typing has paused for this many
// milliseconds.
constexpr int kTypingMs = 150;
constexpr int kAroundRows = 15;
// Inline style given to each matched piece of text, in results and in the conversation.
const QString kMark = QStringLiteral("color:#d00000;font-weight:bold");

// Date with 24-hour time to the second, used in both the result rows and the conversation.
QString timeText(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
}  // namespace

HistoryWindow::HistoryWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("查找聊天记录"));
    resize(640, 560);
    box_ = new QLineEdit(this);
    box_->setObjectName(QStringLiteral("historySearch"));
    box_->setPlaceholderText(QStringLiteral("输入要查找的内容"));
    box_->setClearButtonEnabled(true);
    contact_ = new QComboBox(this);
    contact_->addItem(QStringLiteral("全部联系人"));
    fromOn_ = new QCheckBox(QStringLiteral("从"), this);
    toOn_ = new QCheckBox(QStringLiteral("到"), this);
    // The default range runs from one month back to today, but it only applies once 从 or 到 is
    // checked.
    from_ = new QDateEdit(QDate::currentDate().addMonths(-1), this);
    to_ = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit* d : {from_, to_}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    results_ = new QListWidget(this);
    results_->setObjectName(QStringLiteral("historyResults"));
    results_->setAlternatingRowColors(true);
    // Lets eventFilter see the viewport's resizes, so row heights are refitted when the width
    // changes.
    results_->viewport()->installEventFilter(this);
    conversation_ = new QTextBrowser(this);
    // With link opening off, a click on an anchor does not replace the shown conversation.
    conversation_->setOpenLinks(false);
    status_ = new QLabel(this);
    typing_ = new QTimer(this);
    typing_->setSingleShot(true);
    typing_->setInterval(kTypingMs);

    auto* filters = new QHBoxLayout;
    filters->addWidget(contact_, 1);
    filters->addWidget(fromOn_);
    filters->addWidget(from_);
    filters->addWidget(toOn_);
    filters->addWidget(to_);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(results_);
    split->addWidget(conversation_);
    split->setSizes({300, 200});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box_);
    layout->addLayout(filters);
    layout->addWidget(split, 1);
    layout->addWidget(status_);

    // qOverload<> picks the no-argument start, which restarts the running single-shot timer on
    // each change.
    connect(box_, &QLineEdit::textChanged, typing_, qOverload<>(&QTimer::start));
    connect(typing_, &QTimer::timeout, this, &HistoryWindow::refresh);
    connect(contact_, &QComboBox::currentIndexChanged, this, &HistoryWindow::refresh);
    for (QCheckBox* c : {fromOn_, toOn_})
        connect(c, &QCheckBox::toggled, this, &HistoryWindow::refresh);
    for (QDateEdit* d : {from_, to_})
        connect(d, &QDateEdit::dateChanged, this, &HistoryWindow::refresh);
    connect(results_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Repaints the previously selected row as unselected. The bounds check skips a stale row
        // number that is no longer in the list.
        if (selected_ >= 0 && selected_ < results_->count()) paintRow(selected_, false);
        selected_ = row;
        if (row < 0) return;
        // Choosing the "更多" row loads the next page instead of showing a conversation.
        if (results_->item(row) == more_) {
            showMore();
            return;
        }
        paintRow(row, true);
        // The message id was stored in Qt::UserRole by appendPage.
        showConversation(results_->item(row)->data(Qt::UserRole).toLongLong());
    });
    // Scrolled to the end: the next page comes on its own.
    connect(results_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // value > 0: a list too short to scroll has a maximum of 0, so a page is loaded only after
        // real scrolling reaches the bottom.
        if (more_ && value > 0 && value == results_->verticalScrollBar()->maximum()) showMore();
    });
}

void HistoryWindow::setContacts(const QList<QPair<QString, QString>>& contacts) {
    // The current contact is saved before the rebuild, and the blocker keeps clear, addItem and
    // setCurrentIndex from starting a refresh at each step.
    const QVariant current = contact_->currentData();
    const QSignalBlocker block(contact_);
    contact_->clear();
    contact_->addItem(QStringLiteral("全部联系人"));
    for (const auto& [account, name] : contacts)
        contact_->addItem(account.isEmpty() ? QStringLiteral("群聊")
                                            : QStringLiteral("%1 (%2)").arg(name, account),
                          account.isEmpty() ? QVariant(QString()) : QVariant(account));
    // "全部联系人" has no data, so an invalid current value and a contact that has vanished both fall
    // back to index 0.
    const int at = current.isValid() ? contact_->findData(current) : 0;
    contact_->setCurrentIndex(at < 0 ? 0 : at);
}

void HistoryWindow::setContact(const QString& account) {
    // A null account selects all contacts. An account not in the list is added with the account as
    // its text and then selected. Signals are not blocked here, so the change runs refresh.
    const int at = account.isNull() ? 0 : contact_->findData(account);
    if (at < 0) contact_->addItem(account, account);
    contact_->setCurrentIndex(at < 0 ? contact_->count() - 1 : at);
}

void HistoryWindow::setStatus(const QString& text) {
    status_->setText(text);
}

QString HistoryWindow::nameOf(const QString& account) const {
    if (account.isEmpty()) return QStringLiteral("群聊");
    const int at = contact_->findData(account);
    // at > 0 skips index 0, the "全部联系人" item, so a known contact is shown as "name (account)" and
    // an unknown one as the bare account.
    return at > 0 ? contact_->itemText(at) : account;
}

void HistoryWindow::refresh() {
    // Stops a pending typing timer, so a refresh run by a filter change is not followed by a
    // second one.
    typing_->stop();
    // more_ is cleared before results_->clear deletes its item, so no later code follows a deleted
    // row.
    more_ = nullptr;
    // Reset before clear, so the currentRowChanged handler does not repaint a row of the old list.
    selected_ = -1;
    results_->clear();
    conversation_->clear();
    // Without a search function the list and the conversation just stay empty.
    if (!search_) return;
    clientcore::HistoryQuery q;
    q.account = account_;
    q.text = box_->text();
    q.limit = kResults;
    // Index 0 ("全部联系人") leaves q.contact unset, so every contact is searched.
    if (contact_->currentIndex() > 0) q.contact = contact_->currentData().toString();
    // from starts at the beginning of its day and to ends at the end of its day, so both dates are
    // included whole.
    if (fromOn_->isChecked()) q.from = from_->date().startOfDay();
    if (toOn_->isChecked()) q.to = to_->date().endOfDay();
    // Kept so that showConversation highlights the text the results were searched for, even if the
    // box has been edited since.
    shownText_ = q.text;
    query_ = q;
    appendPage();
    // Only a status starting with "显示" is cleared; other lines, such as the index being built,
    // stay.
    if (status_->text().startsWith(QStringLiteral("显示"))) setStatus({});
}

void HistoryWindow::showMore() {
    if (!more_ || !search_) return;
    appendPage();
}

void HistoryWindow::appendPage() {
    if (more_) {
        // The "更多" row is removed first so that the new rows follow straight after the previous
        // page.
        delete results_->takeItem(results_->row(more_));
        more_ = nullptr;
    }
    const std::vector<clientcore::HistoryMessage> page = search_(query_);
    for (const clientcore::HistoryMessage& m : page) {
        auto* item = new QListWidgetItem(results_);
        item->setData(Qt::UserRole, m.id);
        auto* label = new QLabel(results_);
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        // name and meta are escaped here; the body is HTML already, since bodyHtml escapes its own
        // text parts.
        label->setProperty("name", m.name.toHtmlEscaped());
        label->setProperty(
            "meta", (nameOf(m.contact) + QStringLiteral(" · ") + timeText(m.time)).toHtmlEscaped());
        label->setProperty("body", bodyHtml(m.body, query_.text));
        // The label lets clicks through, so they reach the list and select the row.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        results_->setItemWidget(item, label);
        paintRow(results_->row(item), false);
    }
    fitRows();
    // A short page is the last one and gets no "更多" row: 50 results add it, 37 do not. An empty
    // page also returns here, before page.back() is reached.
    if (int(page.size()) < query_.limit) return;
    // Newest first: the next page starts after the last result shown.
    query_.beforeTime = page.back().time;
    query_.beforeId = page.back().id;
    more_ = new QListWidgetItem(QStringLiteral("更多"), results_);
    more_->setTextAlignment(Qt::AlignCenter);
    // The "更多" row gets id 0 in the same role as the results.
    more_->setData(Qt::UserRole, qint64(0));
}

void HistoryWindow::fitRows() {
    // A word-wrapped label's own size hint is for a width of its guess,
    // which left a long result taller than its text, with the text centred
    // in the extra space.
    const int width = results_->viewport()->width();
    // Rows without a label, such as "更多", keep their default height; each label is given its
    // height for the viewport's width plus 6 pixels.
    for (int row = 0; row < results_->count(); ++row) {
        QListWidgetItem* item = results_->item(row);
        if (auto* label = qobject_cast<QLabel*>(results_->itemWidget(item)))
            item->setSizeHint(QSize(0, label->heightForWidth(width) + 6));
    }
}

bool HistoryWindow::eventFilter(QObject* watched, QEvent* event) {
    // A label's wrapped height depends only on the width, so height-only resizes are ignored.
    if (watched == results_->viewport() && event->type() == QEvent::Resize &&
        static_cast<QResizeEvent*>(event)->oldSize().width() !=
            static_cast<QResizeEvent*>(event)->size().width())
        fitRows();
    return QWidget::eventFilter(watched, event);
}

void HistoryWindow::paintRow(int row, bool selected) {
    QListWidgetItem* item = results_->item(row);
    auto* label = item ? qobject_cast<QLabel*>(results_->itemWidget(item)) : nullptr;
    if (!label) return;
    // On the highlight every part takes the highlighted text colour, so
    // the grey second line stays readable.
    const QString secondary =
        selected ? palette().color(QPalette::HighlightedText).name() : QStringLiteral("#888");
    // When selected, the stylesheet colours the name and body in the highlighted text colour;
    // unselected, it is empty and the palette applies.
    label->setStyleSheet(selected ? QStringLiteral("color:%1").arg(secondary) : QString());
    // One pass of arg: nothing in a name or a body is taken for a marker.
    label->setText(QStringLiteral("<b>%1</b> <span style='color:%2'>%3</span><br>%4")
                       .arg(label->property("name").toString(), secondary,
                            label->property("meta").toString(),
                            label->property("body").toString()));
}

QString HistoryWindow::bodyHtml(const QString& body, const QString& text) const {
    QString html;
    const auto mark = [&](const QString& plain) {
        // An empty search text marks nothing; the text is only escaped.
        if (text.isEmpty()) return plain.toHtmlEscaped();
        QString out;
        qsizetype pos = 0;
        for (;;) {
            // The match ignores case, but the original text is kept: "ab" in "xAbyab" gives x,
            // marked Ab, y, marked ab.
            const qsizetype at = plain.indexOf(text, pos, Qt::CaseInsensitive);
            if (at < 0) break;
            out += plain.mid(pos, at - pos).toHtmlEscaped() + QStringLiteral("<span style='") +
                   kMark + QStringLiteral("'>") + plain.mid(at, text.size()).toHtmlEscaped() +
                   QStringLiteral("</span>");
            // The search continues after the match, so matches never overlap.
            pos = at + text.size();
        }
        return out + plain.mid(pos).toHtmlEscaped();
    };
    // A match that spans a face code or a picture path is marked on the
    // text parts it touches only; the parts themselves stay images.
    for (const clientcore::MessagePart& part : clientcore::partsOfLoggedBody(body, face_)) {
        // The part's file path becomes a file URL, escaped for use inside the img attribute.
        const QString src = QUrl::fromLocalFile(part.path).toString().toHtmlEscaped();
        switch (part.kind) {
            case clientcore::MessagePart::Kind::Text:
                // Line breaks are replaced after escaping; escaping leaves \r\n as it is.
                html += mark(part.text).replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
                break;
            case clientcore::MessagePart::Kind::Face:
                // A face whose image file is missing shows its text instead, with matches marked.
                html += QFileInfo::exists(part.path)
                            ? QStringLiteral("<img src='%1' width=20 height=20>").arg(src)
                            : mark(part.text);
                break;
            case clientcore::MessagePart::Kind::Picture:
                html += QFileInfo::exists(part.path)
                            ? QStringLiteral("<img src='%1' height=48>").arg(src)
                            : QStringLiteral("[图片]");
                break;
        }
    }
    return html;
}

void HistoryWindow::showConversation(qint64 id) {
    // Without an around function the conversation stays as refresh cleared it.
    if (!around_) return;
    QString html;
    for (const clientcore::HistoryMessage& m : around_(id)) {
        // Only the chosen message gets the hit anchor and the marked search text; its neighbours
        // are shown unmarked.
        const bool hit = m.id == id;
        html += QStringLiteral(
                    "<p style='margin:2px'%1>%2<span style='color:%3'>%4  %5</span><br>%6</p>")
                    .arg(hit ? QStringLiteral(" id='hit'") : QString(),
                         hit ? QStringLiteral("<a name='hit'></a>") : QString(),
                         m.outgoing ? QStringLiteral("#008000") : QStringLiteral("#0000ff"),
                         m.name.toHtmlEscaped(), timeText(m.time),
                         bodyHtml(m.body, hit ? shownText_ : QString()));
    }
    conversation_->setHtml(html);
    // Scrolls the conversation so the chosen message is in view.
    conversation_->scrollToAnchor(QStringLiteral("hit"));
}
