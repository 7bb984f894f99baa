#pragma once
// Window types of the widgets: a table by Qt class, looked up from the
// widget's own class up through its base classes (compared without regard
// to case), so a widget derived from a push button is a button.

class QWidget;

namespace veneer {

enum WindowType {
    kTypeNone = 0,         // not skinned
    kTypeDialog = 2,       // QDialog
    kTypeEdit = 3,         // QLineEdit, QTextEdit, QPlainTextEdit
    kTypeComboBox = 4,     // QComboBox
    kTypeComboList = 5,    // the popup list of a combo box (not skinned)
    kTypeButton = 6,       // QAbstractButton (push, tool, check, radio), QGroupBox
    kTypeStatic = 7,       // QLabel
    kTypeListBox = 8,      // QListView
    kTypeScrollBar = 9,    // QScrollBar
    kTypeHotKey = 11,      // QKeySequenceEdit (not skinned)
    kTypeListCtrl = 13,    // QTableView
    kTypeTree = 14,        // QTreeView
    kTypeDateTime = 15,    // QDateTimeEdit (not skinned)
    kTypeSpin = 16,        // QAbstractSpinBox
    kTypeTab = 17,         // QTabBar, QTabWidget
    kTypeProgress = 18,    // QProgressBar
    kTypeSlider = 19,      // QSlider
    kTypeHeader = 20,      // QHeaderView
    kTypeStatusBar = 21,   // QStatusBar
    kTypeToolBar = 22,     // QToolBar
    kTypeMdiClient = 23,   // QMdiArea
    kTypeMdiChild = 26,    // QMdiSubWindow
    kTypeFrame = 29,       // QMainWindow and every other top-level window
    kTypeSplitter = 30,    // QSplitter (not skinned)
    kTypeControlBar = 32,  // QDockWidget
};

// The window type of a widget.
int GetWindowType(const QWidget* widget);
// Whether a window type gets a skin window.
bool isSkinnedType(int type);

}  // namespace veneer
