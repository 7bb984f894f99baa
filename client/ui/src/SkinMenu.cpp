/*
 * Builds the skin menu from the kSkins table as checkable items in one action group, followed by a
 * slider row for the hue, and turns what the user does into skinChosen and hueChosen. Each item
 * keeps its skin's file name as action data; the triggered signal and currentSkin both read that
 * data back. setCurrent lets the owner show a stored choice without either signal firing.
 */
#include "SkinMenu.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QWidgetAction>

namespace {
// The skins the program ships, by file name, with the menu's words.
const struct {
    const char* name;
    const char* text;
} kSkins[] = {{"light", "浅色"}, {"dark", "深色"}, {"", "无皮肤"}};
}  // namespace

SkinMenu::SkinMenu(QWidget* parent) : QMenu(QStringLiteral("皮肤"), parent) {
    setObjectName(QStringLiteral("skinMenu"));
    skins_ = new QActionGroup(this);
    for (const auto& skin : kSkins) {
        QAction* a = addAction(QString::fromUtf8(skin.text));
        a->setCheckable(true);
        a->setData(QString::fromLatin1(skin.name));
        skins_->addAction(a);
    }
    // QActionGroup::triggered fires when the user picks an item, not on setChecked, so setCurrent
    // checks items without emitting skinChosen.
    connect(skins_, &QActionGroup::triggered, this,
            [this](QAction* a) { emit skinChosen(a->data().toString()); });
    addSeparator();

    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(new QLabel(QStringLiteral("色调"), row));
    hue_ = new QSlider(Qt::Horizontal, row);
    hue_->setObjectName(QStringLiteral("hueSlider"));
    hue_->setRange(kMinHue, kMaxHue);
    hue_->setValue(100);
    hue_->setMinimumWidth(120);
    hue_->setToolTip(QStringLiteral("色调"));
    layout->addWidget(hue_);
    // A QWidgetAction places the label and slider row inside the menu as one item.
    auto* slider = new QWidgetAction(this);
    slider->setDefaultWidget(row);
    addAction(slider);
    connect(hue_, &QSlider::valueChanged, this, &SkinMenu::hueChosen);
}

void SkinMenu::setCurrent(const QString& skin, int hue) {
    for (QAction* a : skins_->actions()) a->setChecked(a->data().toString() == skin);
    // Blocks valueChanged until the end of the scope, so this programmatic change is not reported
    // as hueChosen; the slider clamps the value to 10..200.
    const QSignalBlocker quiet(hue_);
    hue_->setValue(hue);
}

QString SkinMenu::currentSkin() const {
    QAction* a = skins_->checkedAction();
    return a ? a->data().toString() : QString();
}
