#include "veneer/WindowTypes.h"

#include <QMetaObject>
#include <QWidget>

namespace veneer {

namespace {

struct ClassType {
    const char* className;
    int type;
};

// Most derived classes are found first because the lookup walks up from
// the widget's own class: a QDateTimeEdit is a date-time picker before it
// is a spin box, a QTextBrowser an edit through QTextEdit.
const ClassType kTable[] = {
    {"QPushButton", kTypeButton},
    {"QToolButton", kTypeButton},
    {"QCheckBox", kTypeButton},
    {"QRadioButton", kTypeButton},
    {"QAbstractButton", kTypeButton},
    {"QGroupBox", kTypeButton},
    {"QLineEdit", kTypeEdit},
    {"QTextEdit", kTypeEdit},
    {"QPlainTextEdit", kTypeEdit},
    {"QComboBox", kTypeComboBox},
    {"QComboBoxListView", kTypeComboList},
    {"QListView", kTypeListBox},
    {"QScrollBar", kTypeScrollBar},
    {"QLabel", kTypeStatic},
    {"QDialog", kTypeDialog},
    {"QKeySequenceEdit", kTypeHotKey},
    {"QTableView", kTypeListCtrl},
    {"QTreeView", kTypeTree},
    {"QDateTimeEdit", kTypeDateTime},
    {"QAbstractSpinBox", kTypeSpin},
    {"QTabBar", kTypeTab},
    {"QTabWidget", kTypeTab},
    {"QProgressBar", kTypeProgress},
    {"QSlider", kTypeSlider},
    {"QHeaderView", kTypeHeader},
    {"QStatusBar", kTypeStatusBar},
    {"QToolBar", kTypeToolBar},
    {"QMdiArea", kTypeMdiClient},
    {"QMdiSubWindow", kTypeMdiChild},
    {"QMainWindow", kTypeFrame},
    {"QSplitter", kTypeSplitter},
    {"QDockWidget", kTypeControlBar},
};

int lookUp(const char* className) {
    for (const ClassType& entry : kTable)
        if (qstricmp(entry.className, className) == 0) return entry.type;
    return kTypeNone;
}

}  // namespace

int GetWindowType(const QWidget* widget) {
    if (!widget) return kTypeNone;
    for (const QMetaObject* mo = widget->metaObject(); mo; mo = mo->superClass()) {
        const int type = lookUp(mo->className());
        if (type != kTypeNone) return type;
    }
    // The program's own top-level windows are frames; pop-ups and tool tips
    // are not windows of their own.
    const Qt::WindowType kind = widget->windowType();
    if (widget->isWindow() && (kind == Qt::Window || kind == Qt::Dialog)) return kTypeFrame;
    return kTypeNone;
}

bool isSkinnedType(int type) {
    switch (type) {
        case kTypeNone:
        case kTypeComboList:
        case kTypeHotKey:
        case kTypeDateTime:
        case kTypeSplitter:
            return false;
        default:
            return true;
    }
}

}  // namespace veneer
