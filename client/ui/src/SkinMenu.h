#pragma once

#include <QMenu>

class QActionGroup;
class QSlider;

// The "皮肤" menu: one checkable item per skin of the program and "无皮肤",
// and a hue slider (percent; 100 draws the skin as made). It only reports
// the user's choice; whoever applies skins listens.
class SkinMenu : public QMenu {
    Q_OBJECT
public:
    static constexpr int kMinHue = 10;
    static constexpr int kMaxHue = 200;

    explicit SkinMenu(QWidget* parent = nullptr);

    // Shows a choice without reporting it.
    void setCurrent(const QString& skin, int hue);
    QString currentSkin() const;
    QSlider* hueSlider() const { return hue_; }

signals:
    void skinChosen(const QString& skin);
    void hueChosen(int percent);

private:
    QActionGroup* skins_;
    QSlider* hue_;
};
