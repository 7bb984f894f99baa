/*
 * The style keeps only a pointer to the theme and reads it on every paint and metric query. Each
 * private helper reports with its bool whether the skin did the drawing, and its caller then
 * either returns or hands the element to QProxyStyle.
 */
#pragma once
// The proxy style that paints the controls of every widget from the
// objects of the current skin; whatever the skin has no picture for is left
// to the platform style underneath.

#include <QProxyStyle>

#include "veneer/SkinTheme.h"

namespace veneer {

// Overrides only painting, the metrics the skin can supply, the standard palette and widget
// polishing. Hit testing and sub-control layout stay with the base style, and the helpers call
// subControlRect to place skin pictures.
class SkinStyle : public QProxyStyle {
    Q_OBJECT
public:
    // The theme is dereferenced without a null check, so it must be non-null and outlive the
    // style.
    SkinStyle(QStyle* base, const SkinTheme* theme);
    // Only the pointer is swapped. Palettes already set by polish keep the old theme's colours
    // until the widgets are polished again.
    void setTheme(const SkinTheme* theme) { theme_ = theme; }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override;
    QPalette standardPalette() const override;
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

private:
    // Returns false only when the theme lacks a Button object.
    bool drawButtonPanel(const QStyleOption* option, QPainter* painter) const;
    bool drawFrame(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    bool drawScrollBar(const QStyleOptionComplex* option, QPainter* painter,
                       const QWidget* widget) const;
    bool drawComboBox(const QStyleOptionComplex* option, QPainter* painter,
                      const QWidget* widget) const;
    bool drawSpinBox(const QStyleOptionComplex* option, QPainter* painter,
                     const QWidget* widget) const;
    bool drawSlider(const QStyleOptionComplex* option, QPainter* painter,
                    const QWidget* widget) const;
    // Handles the groove and the chunk. A busy bar (empty range) returns false so the base style
    // can animate it.
    bool drawProgress(ControlElement element, const QStyleOption* option, QPainter* painter) const;

    // Non-owning, and read by every override.
    const SkinTheme* theme_;
};

}  // namespace veneer
