#pragma once

#include <clientcore/history/HistoryIndex.h>

#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTextBrowser;
class QTimer;

// "查找聊天记录": a search box whose results follow the typing, each with
// its contact, time and the matched text highlighted (faces as images,
// pictures as thumbnails while their file exists); a click shows the
// conversation around the result below. Filters: one contact, a date range.
// It knows nothing of the session: searching goes through the functions it
// is given.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    using Search =
        std::function<std::vector<clientcore::HistoryMessage>(const clientcore::HistoryQuery&)>;
    using Around = std::function<std::vector<clientcore::HistoryMessage>(qint64 id)>;
    using FaceImage = std::function<QString(int code)>;
    static constexpr int kResults = 50;

    explicit HistoryWindow(QWidget* parent = nullptr);

    void setSearch(Search search) { search_ = std::move(search); }
    void setAround(Around around) { around_ = std::move(around); }
    void setFaceImage(FaceImage face) { face_ = std::move(face); }
    void setAccount(const QString& account) { account_ = account; }
    // The contacts of the filter (account, name); an empty account stands
    // for the group conversations.
    void setContacts(const QList<QPair<QString, QString>>& contacts);
    // Narrows the search to one contact (Ctrl+F in a chat window); empty: all.
    void setContact(const QString& account);
    // A line under the results (the index being built, ...).
    void setStatus(const QString& text);
    // Runs the search again now (the first page).
    void refresh();
    // Adds the next page of results in place of the "更多" row.
    void showMore();

    QLineEdit* searchBox() const { return box_; }
    QComboBox* contactBox() const { return contact_; }
    QListWidget* results() const { return results_; }
    QTextBrowser* conversation() const { return conversation_; }
    QCheckBox* fromBox() const { return fromOn_; }
    QDateEdit* fromDate() const { return from_; }
    // The HTML of a body with matches of text highlighted.
    QString bodyHtml(const QString& body, const QString& text) const;

private:
    void showConversation(qint64 id);
    QString nameOf(const QString& account) const;
    void appendPage();
    void paintRow(int row, bool selected);
    // Each result row as high as its text at the list's width.
    void fitRows();
    bool eventFilter(QObject* watched, QEvent* event) override;

    Search search_;
    Around around_;
    FaceImage face_;
    QString account_;
    QLineEdit* box_;
    QComboBox* contact_;
    QCheckBox* fromOn_;
    QCheckBox* toOn_;
    QDateEdit* from_;
    QDateEdit* to_;
    QListWidget* results_;
    QTextBrowser* conversation_;
    QLabel* status_;
    QTimer* typing_;
    QString shownText_;
    clientcore::HistoryQuery query_;   // the next page's query
    QListWidgetItem* more_ = nullptr;  // the "更多" row, when there is more
    int selected_ = -1;
};
