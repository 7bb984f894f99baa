// The skin's cost: loading and installing it over windows that exist (the
// program's start-up), and repainting every window after a hue change.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>
#include <veneer/InitVeneer.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <memory>
#include <vector>

namespace {

// The macro's directory and the file name are joined at compile time into one literal.
const QString kSkin = QStringLiteral(VENEER_SKINS_DIR "/light.skn");

// A window with the controls of a chat window and a dialog or two.
std::unique_ptr<QWidget> window(int n) {
    // n only changes the first text edit's text. Every layout and control becomes a child of w
    // through Qt parenting, so destroying the returned pointer frees the whole window.
    auto w = std::make_unique<QWidget>();
    auto* grid = new QGridLayout(w.get());
    for (int i = 0; i < 12; ++i)
        grid->addWidget(new QPushButton(QStringLiteral("按钮%1").arg(i)), i / 4, i % 4);
    grid->addWidget(new QTextEdit(QStringLiteral("你好 %1").arg(n)), 3, 0, 1, 4);
    grid->addWidget(new QTextEdit, 4, 0, 1, 4);
    grid->addWidget(new QLineEdit(QStringLiteral("20001")), 5, 0);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("在线"), QStringLiteral("离开")});
    grid->addWidget(combo, 5, 1);
    grid->addWidget(new QSpinBox, 5, 2);
    grid->addWidget(new QCheckBox(QStringLiteral("免打扰")), 5, 3);
    auto* list = new QListWidget;
    for (int i = 0; i < 40; ++i) list->addItem(QStringLiteral("好友 %1").arg(i));
    grid->addWidget(list, 6, 0, 1, 2);
    auto* tree = new QTreeWidget;
    for (int i = 0; i < 20; ++i) new QTreeWidgetItem(tree, {QStringLiteral("分组 %1").arg(i)});
    grid->addWidget(tree, 6, 2, 1, 2);
    auto* progress = new QProgressBar;
    progress->setValue(40);
    grid->addWidget(progress, 7, 0, 1, 2);
    grid->addWidget(new QSlider(Qt::Horizontal), 7, 2);
    grid->addWidget(new QLabel(QStringLiteral("快捷键(CTRL+ENTER发送)")), 7, 3);
    auto* tabs = new QTabWidget;
    tabs->addTab(new QWidget, QStringLiteral("即时通讯"));
    tabs->addTab(new QWidget, QStringLiteral("通讯录"));
    grid->addWidget(tabs, 8, 0, 1, 4);
    w->resize(560, 640);
    return w;
}

// Keeps three windows shown for as long as the benchmark runs. The constructor processes events so
// that the windows are shown and laid out before any timing starts.
struct Windows {
    std::vector<std::unique_ptr<QWidget>> all;
    Windows() {
        for (int i = 0; i < 3; ++i) {
            all.push_back(window(i));
            all.back()->show();
        }
        QCoreApplication::processEvents();
    }
    void repaint() {
        // Delivers queued events, such as those a hue change posts, before repainting each window
        // synchronously, so the timed cost includes both.
        QCoreApplication::sendPostedEvents();
        for (auto& w : all) w->repaint();
    }
};

// At the program's start the skin is installed before the first window.
void LoadAndInstallSkinAtStart(benchmark::State& state) {
    for (auto _ : state) {
        veneer::CInitVeneer veneer;
        if (!veneer.InstallSkin(kSkin)) {
            state.SkipWithError("the skin did not load");
            break;
        }
        // Events queued by the install are delivered inside the timed region, so their cost
        // counts. Uninstalling runs with timing paused, so every iteration starts unskinned
        // without being charged for the undo.
        QCoreApplication::sendPostedEvents();
        state.PauseTiming();
        veneer.UnInstallSkin();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(LoadAndInstallSkinAtStart)->Unit(benchmark::kMillisecond)->Iterations(20);

// Over three open windows of about fifty controls each.
void LoadAndInstallSkin(benchmark::State& state) {
    // The same measurement as at start-up, except that three windows already exist, so the cost
    // includes restyling their controls.
    Windows windows;
    for (auto _ : state) {
        veneer::CInitVeneer veneer;
        if (!veneer.InstallSkin(kSkin)) {
            state.SkipWithError("the skin did not load");
            break;
        }
        QCoreApplication::sendPostedEvents();
        state.PauseTiming();
        veneer.UnInstallSkin();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(LoadAndInstallSkin)->Unit(benchmark::kMillisecond)->Iterations(20);

void RepaintAfterModifyHue(benchmark::State& state) {
    Windows windows;
    veneer::CInitVeneer veneer;
    if (!veneer.InstallSkin(kSkin)) {
        state.SkipWithError("the skin did not load");
        return;
    }
    // The first skinned paint happens outside the loop, so the first timed iteration pays only for
    // the hue change.
    windows.repaint();
    int hue = 60;
    for (auto _ : state) {
        veneer.ModifyHue(hue);
        windows.repaint();
        // The hue alternates between 60 and 140, so every iteration sets a value different from
        // the previous one.
        hue = hue == 60 ? 140 : 60;
    }
}
BENCHMARK(RepaintAfterModifyHue)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    // The platform is chosen when QApplication is constructed, so offscreen must be set before
    // that line, and only when the variable is unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication is created before benchmark::Initialize so that it strips its own arguments
    // first, and the benchmark library then parses what remains.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
