/*
 * Paints Qt controls from the current skin through a QProxyStyle. Each draw override fetches a
 * skin object from the theme by name, turns the option's state flags into a section index with the
 * small helpers below, and asks the theme to draw that section. When the object, the option type
 * or the picture is missing, the case breaks or the helper returns false, and the base style
 * paints instead. polish and unpolish add hover tracking to skinned widgets, give labels the
 * static skin's colours, and tag those palettes with a property so that only the style's own
 * palettes are removed again.
 */
#include "SkinStyle.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

#include "veneer/WindowTypes.h"

namespace veneer {

namespace {

// Property that marks a palette set by polish, so unpolish resets that palette and leaves palettes
// the program set alone.
constexpr char kOwnPalette[] = "veneerPalette";

// Index 0 normal, 1 hover, 2 pressed, 3 disabled of a control's state.
int fourState(QStyle::State s) {
    // The checks run in priority order: a disabled control gives 3 even while pressed, and a
    // pressed control under the mouse gives 2. Callers add the result to a first index, so each
    // group of four pictures must sit together in the skin.
    if (!(s & QStyle::State_Enabled)) return 3;
    if (s & QStyle::State_Sunken) return 2;
    if (s & QStyle::State_MouseOver) return 1;
    return 0;
}

// Pressed outranks checked and checked outranks hover, so a checked toggle under the mouse shows
// its checked picture.
int buttonState(QStyle::State s) {
    if (!(s & QStyle::State_Enabled)) return kButtonDisabled;
    if (s & QStyle::State_Sunken) return kButtonPressed;
    if (s & QStyle::State_On) return kButtonChecked;
    if (s & QStyle::State_MouseOver) return kButtonHover;
    if (s & QStyle::State_HasFocus) return kButtonFocus;
    return kButtonNormal;
}

// Frames of edits: normal, hover, focus, disabled.
int frameState(QStyle::State s) {
    // Focus outranks hover, so a focused edit under the mouse gives 2.
    if (!(s & QStyle::State_Enabled)) return 3;
    if (s & QStyle::State_HasFocus) return 2;
    if (s & QStyle::State_MouseOver) return 1;
    return 0;
}

// A section drawn at its own size, centred in a rectangle.
QRect centred(const ImageSection* s, const QRect& in) {
    if (!s) return {};
    // Only the picture's size is used, so a larger picture spills past the target on every side.
    // For example, 16 x 16 centred in (0,0,10,10) starts at -3,-3.
    QRect r(0, 0, s->source.width(), s->source.height());
    r.moveCenter(in.center());
    return r;
}

bool isListLike(const QWidget* w) {
    const int type = GetWindowType(w);
    return type == kTypeListBox || type == kTypeTree || type == kTypeListCtrl;
}

}  // namespace

// The base style paints whatever the skin leaves undrawn, and QProxyStyle takes ownership of it.
SkinStyle::SkinStyle(QStyle* base, const SkinTheme* theme) : QProxyStyle(base), theme_(theme) {}

// Returns false only when the theme has no Button object, which lets the caller fall back to the
// base style. Otherwise it always paints, either the picture for the state or the plain frame
// below.
bool SkinStyle::drawButtonPanel(const QStyleOption* option, QPainter* painter) const {
    const auto* skin = theme_->object<CButtonSkin>("Button");
    if (!skin) return false;
    const CButtonSkin::Entry* entry = skin->drawnEntry(buttonState(option->state));
    if (entry && theme_->draw(*painter, entry->image, option->rect)) return true;
    // No picture for the state nor for the normal state: a one-pixel frame
    // in the button-highlight colour filled with the inactive-caption colour.
    painter->save();
    painter->setPen(theme_->colour(kColourButtonHighlight));
    painter->setBrush(theme_->colour(kColourInactiveCaption));
    // The pen draws one pixel past the right and bottom of the rectangle it is given, so shrinking
    // by one keeps the frame inside option->rect.
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
    return true;
}

bool SkinStyle::drawFrame(const QStyleOption* option, QPainter* painter,
                          const QWidget* widget) const {
    // List boxes, trees and list controls use the list skin's single frame. Every other framed
    // widget uses the edit frame, chosen by focus and hover.
    if (isListLike(widget)) {
        const auto* list = theme_->object<CListBoxSkin>("ListBox");
        return list && theme_->draw(*painter, list->sectionAt(CListBoxSkin::kFrame), option->rect);
    }
    const auto* edit = theme_->object<CEditSkin>("Edit");
    return edit && theme_->draw(*painter, edit->sectionAt(frameState(option->state)), option->rect);
}

void SkinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                              QPainter* painter, const QWidget* widget) const {
    // Each case returns once the skin has drawn. A break falls through to the base style at the
    // end.
    switch (element) {
        case PE_PanelButtonCommand:
            if (drawButtonPanel(option, painter)) return;
            break;
        case PE_PanelButtonTool:
        case PE_PanelButtonBevel:
            // Flat tool buttons show a panel only while hovered, pressed or on.
            if ((option->state & (State_MouseOver | State_Sunken | State_On)) == 0 &&
                (option->state & State_AutoRaise))
                return;
            if (drawButtonPanel(option, painter)) return;
            break;
        case PE_IndicatorCheckBox:
        case PE_IndicatorItemViewItemCheck: {
            const auto* skin = theme_->object<CCheckBoxSkin>("CheckBox");
            if (!skin) break;
            // Partial is tested after checked, so a tristate box with both flags set shows the
            // partial mark.
            int mark = CCheckBoxSkin::kUnchecked;
            if (option->state & State_On) mark = CCheckBoxSkin::kChecked;
            if (option->state & State_NoChange) mark = CCheckBoxSkin::kPartial;
            // The index is the mark's first picture plus the state. For example, a pressed checked
            // box reads marks[kChecked + 2].
            const ImageSection& s = skin->marks[size_t(mark + fourState(option->state))];
            // The mark is drawn at its own size in the middle of the indicator and is not
            // stretched to fit it.
            if (theme_->draw(*painter, s, centred(&s, option->rect))) return;
            break;
        }
        case PE_IndicatorRadioButton: {
            const auto* skin = theme_->object<CRadioSkin>("Radio");
            // Without a Radio object the section is null, and centred then gives an empty
            // rectangle.
            const ImageSection* s =
                skin ? skin->sectionAt(
                           (option->state & State_On ? CRadioSkin::kOn : CRadioSkin::kOff) +
                           fourState(option->state))
                     : nullptr;
            if (theme_->draw(*painter, s, centred(s, option->rect))) return;
            break;
        }
        case PE_PanelLineEdit: {
            const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
            // A frameless line edit gets only the base colour, with no skin frame around it.
            if (frame && frame->lineWidth <= 0) {
                painter->fillRect(option->rect, option->palette.base());
                return;
            }
            if (drawFrame(option, painter, widget)) return;
            break;
        }
        case PE_FrameLineEdit:
            if (drawFrame(option, painter, widget)) return;
            break;
        case PE_Frame:
            // Only scroll areas such as views and text edits take the skin frame here. Other plain
            // frames go to the base style.
            if (qobject_cast<const QAbstractScrollArea*>(widget) &&
                drawFrame(option, painter, widget))
                return;
            break;
        case PE_PanelItemViewItem: {
            const auto* list = theme_->object<CListBoxSkin>("ListBox");
            // Rows that are neither selected nor hovered fall through, so the base style paints
            // them.
            const bool selected = option->state & State_Selected;
            const bool hover = option->state & State_MouseOver;
            if (list && (selected || hover)) {
                // Rows of a tree are painted as a whole; an item alone otherwise.
                const ImageSection* s =
                    list->sectionAt(selected ? CListBoxSkin::kSelected : CListBoxSkin::kHover);
                if (theme_->draw(*painter, s, option->rect)) return;
            }
            break;
        }
        case PE_FrameGroupBox: {
            const auto* group = theme_->object<CGroupBoxSkin>("GroupBox");
            if (group &&
                theme_->draw(*painter, group->sectionAt(CGroupBoxSkin::kFrame), option->rect))
                return;
            break;
        }
        case PE_FrameTabWidget: {
            const auto* tab = theme_->object<CTabSkin>("Tab");
            if (tab && theme_->draw(*painter, tab->sectionAt(CTabSkin::kPane), option->rect))
                return;
            break;
        }
        case PE_PanelStatusBar: {
            const auto* bar = theme_->object<CStatusBarSkin>("StatusBar");
            if (bar && theme_->draw(*painter, bar->sectionAt(CStatusBarSkin::kPanel), option->rect))
                return;
            break;
        }
        case PE_PanelToolBar: {
            const auto* bar = theme_->object<CToolBarSkin>("ToolBar");
            if (bar && theme_->draw(*painter, bar->sectionAt(CToolBarSkin::kPanel), option->rect))
                return;
            break;
        }
        // The menu's panel and its frame both draw the same section.
        case PE_PanelMenu:
        case PE_FrameMenu: {
            const auto* menu = theme_->object<CPopupMenuSkin>("Menu");
            if (menu &&
                theme_->draw(*painter, menu->sectionAt(CPopupMenuSkin::kPanel), option->rect))
                return;
            break;
        }
        default:
            break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void SkinStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
    switch (element) {
        // The option is copied, moved by the entry's text offset and given the entry's text
        // colour, and the base style then draws the label from the copy. The state comes from
        // buttonState, as it does for the panel.
        case CE_PushButtonLabel: {
            const auto* skin = theme_->object<CButtonSkin>("Button");
            const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
            const CButtonSkin::Entry* entry =
                skin ? skin->drawnEntry(buttonState(option->state)) : nullptr;
            if (!button || !entry) break;
            QStyleOptionButton shifted(*button);
            // Because pixelMetric returns 0 for the button shift, this offset is the only movement
            // the label gets when pressed.
            shifted.rect.translate(entry->textDx, entry->textDy);
            // The entry of the state gives the colour, a disabled one included.
            shifted.palette.setColor(QPalette::ButtonText, theme_->shade(entry->textColour));
            QProxyStyle::drawControl(element, &shifted, painter, widget);
            return;
        }
        case CE_ProgressBarGroove:
        case CE_ProgressBarContents:
            if (drawProgress(element, option, painter)) return;
            break;
        case CE_HeaderSection:
        case CE_HeaderEmptyArea: {
            const auto* header = theme_->object<CHeaderSkin>("Header");
            // The empty area beyond the last section always uses the first picture. Sections have
            // three pictures, so a disabled section (3) is capped to the third one.
            const int state =
                element == CE_HeaderEmptyArea ? 0 : std::min(fourState(option->state), 2);
            if (header && theme_->draw(*painter, header->sectionAt(CHeaderSkin::kSection + state),
                                       option->rect))
                return;
            break;
        }
        case CE_TabBarTabShape: {
            const auto* tab = theme_->object<CTabSkin>("Tab");
            const auto* opt = qstyleoption_cast<const QStyleOptionTab*>(option);
            // Only tabs on the top edge are skinned. Tabs on any other edge go to the base style.
            if (!tab || !opt || opt->shape != QTabBar::RoundedNorth) break;
            const int state =
                opt->state & State_Selected ? 2 : (opt->state & State_MouseOver ? 1 : 0);
            QRect r = opt->rect;
            if (state != 2) r.adjust(0, 2, 0, 0);  // the chosen tab stands higher
            if (theme_->draw(*painter, tab->sectionAt(CTabSkin::kTab + state), r)) return;
            break;
        }
        case CE_ToolBar: {
            const auto* bar = theme_->object<CToolBarSkin>("ToolBar");
            if (bar && theme_->draw(*painter, bar->sectionAt(CToolBarSkin::kPanel), option->rect))
                return;
            break;
        }
        case CE_SizeGrip: {
            const auto* bar = theme_->object<CStatusBarSkin>("StatusBar");
            const ImageSection* grip = bar ? bar->sectionAt(CStatusBarSkin::kGrip) : nullptr;
            // The size grip is drawn at its own size, centred in the grip rectangle.
            if (theme_->draw(*painter, grip, centred(grip, option->rect))) return;
            break;
        }
        default:
            break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

// The groove fills the whole rectangle. The chunk is scaled to the fraction done. For example,
// with range 0-200, progress 50 and width 120, the chunk is 120*50/200 = 30 pixels wide. A
// vertical bar fills from the bottom, so with height 100 the chunk is the lowest 25 rows.
bool SkinStyle::drawProgress(ControlElement element, const QStyleOption* option,
                             QPainter* painter) const {
    const auto* skin = theme_->object<CProgressSkin>("Progress");
    const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
    if (!skin || !bar) return false;
    if (element == CE_ProgressBarGroove)
        return theme_->draw(*painter, skin->sectionAt(CProgressSkin::kGroove), option->rect);
    // 64-bit arithmetic keeps maximum - minimum and width * done from overflowing for extreme int
    // ranges.
    const qint64 span = qint64(bar->maximum) - bar->minimum;
    if (span <= 0) return false;  // busy: the platform's animation
    // A progress value below the minimum draws nothing, and one above the maximum draws a full
    // chunk.
    const qint64 done = std::clamp<qint64>(qint64(bar->progress) - bar->minimum, 0, span);
    QRect r = option->rect;
    if (bar->state & State_Horizontal) {
        r.setWidth(int(r.width() * done / span));
    } else {
        r.setTop(r.bottom() + 1 - int(r.height() * done / span));
    }
    // Nothing to fill still counts as drawn, so the base style does not paint its own chunk over
    // the skinned groove.
    if (r.width() <= 0 || r.height() <= 0) return true;
    return theme_->draw(*painter, skin->sectionAt(CProgressSkin::kChunk), r);
}

// Paints the track, then both arrows, then the thumb and its grip, each layer over the last. The
// method returns false only when the skin, the option or the track picture is missing. After that
// it returns true even if an arrow or thumb picture fails to draw.
bool SkinStyle::drawScrollBar(const QStyleOptionComplex* option, QPainter* painter,
                              const QWidget* widget) const {
    const auto* skin = theme_->object<CScrollBarSkin>("ScrollBar");
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (!skin || !bar) return false;
    const CScrollBarSkin::Bar& parts =
        bar->orientation == Qt::Horizontal ? skin->horizontal : skin->vertical;
    // A part shows hover or pressed only while it is the active sub-control. Disabled gives 3 for
    // every part.
    auto stateOf = [&](SubControl sc) {
        if (!(bar->state & State_Enabled)) return 3;
        if (bar->activeSubControls & sc) return bar->state & State_Sunken ? 2 : 1;
        return 0;
    };
    if (!theme_->draw(*painter, parts.parts[CScrollBarSkin::kTrack], option->rect)) return false;
    const struct {
        SubControl sc;
        int first;
        bool atEnd;
    } kArrows[] = {
        {SC_ScrollBarSubLine, CScrollBarSkin::kBackNormal, bar->sliderValue <= bar->minimum},
        {SC_ScrollBarAddLine, CScrollBarSkin::kForwardNormal, bar->sliderValue >= bar->maximum},
    };
    for (const auto& a : kArrows) {
        const QRect r = subControlRect(CC_ScrollBar, bar, a.sc, widget);
        // The rectangle is empty when the layout leaves no room for that arrow.
        if (r.isEmpty()) continue;
        const int state = stateOf(a.sc);
        // The back arrow's disabled picture points back; the forward arrow
        // has none and keeps its normal one.
        const size_t index = state == 3 || a.atEnd ? (a.sc == SC_ScrollBarSubLine
                                                          ? size_t(CScrollBarSkin::kArrowDisabled)
                                                          : size_t(a.first))
                                                   : size_t(a.first + state);
        theme_->draw(*painter, parts.parts[index], r);
    }
    const QRect thumb = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
    // A bar with no range (maximum equal to minimum) gets no thumb.
    if (!thumb.isEmpty() && bar->maximum > bar->minimum) {
        // The thumb has three pictures, so a disabled thumb (3) is capped to the third one.
        const int state = std::min(stateOf(SC_ScrollBarSlider), 2);
        theme_->draw(*painter, parts.parts[size_t(CScrollBarSkin::kThumbNormal + state)], thumb);
        const ImageSection& grip = parts.parts[CScrollBarSkin::kGrip];
        const QRect g = centred(&grip, thumb);
        // The grip is drawn only when it fits wholly inside the thumb. For example, a 10-pixel
        // grip on an 8-pixel thumb is skipped.
        if (thumb.contains(g)) theme_->draw(*painter, grip, g);
    }
    return true;
}

// A framed box whose frame picture is missing returns false, so the base style draws the whole
// combo box. A frameless box gets only the base colour. The arrow button's state differs from the
// frame's: disabled maps to the normal picture.
bool SkinStyle::drawComboBox(const QStyleOptionComplex* option, QPainter* painter,
                             const QWidget* widget) const {
    const auto* skin = theme_->object<CComboBoxSkin>("ComboBox");
    const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (!skin || !box) return false;
    if (box->frame) {
        if (!theme_->draw(*painter, skin->sectionAt(frameState(option->state)), option->rect))
            return false;
    } else {
        painter->fillRect(option->rect, option->palette.base());
    }
    const QRect arrow = subControlRect(CC_ComboBox, box, SC_ComboBoxArrow, widget);
    const int state = !(option->state & State_Enabled)  ? 0
                      : option->state & State_Sunken    ? 2
                      : option->state & State_MouseOver ? 1
                                                        : 0;
    theme_->draw(*painter, skin->sectionAt(CComboBoxSkin::kButton + state),
                 arrow.adjusted(0, 2, -2, -2));
    const ImageSection* mark = skin->sectionAt(CComboBoxSkin::kArrow);
    theme_->draw(*painter, mark, centred(mark, arrow));
    return true;
}

bool SkinStyle::drawSpinBox(const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const {
    const auto* spin = theme_->object<CSpinSkin>("Spin");
    const auto* edit = theme_->object<CEditSkin>("Edit");
    const auto* box = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
    // A spin box needs both the Spin and Edit objects. A box with no buttons is left entirely to
    // the base style.
    if (!spin || !edit || !box || box->buttonSymbols == QAbstractSpinBox::NoButtons) return false;
    if (box->frame &&
        !theme_->draw(*painter, edit->sectionAt(frameState(option->state)), option->rect))
        return false;
    // Up and down each have three pictures, normal, hover and pressed, starting at kUp and kDown.
    for (const auto& [sc, first] : {std::pair{SC_SpinBoxUp, int(CSpinSkin::kUp)},
                                    std::pair{SC_SpinBoxDown, int(CSpinSkin::kDown)}}) {
        const QRect r = subControlRect(CC_SpinBox, box, sc, widget);
        int state = 0;
        if (box->activeSubControls & sc) state = option->state & State_Sunken ? 2 : 1;
        theme_->draw(*painter, spin->sectionAt(size_t(first + state)), r);
    }
    return true;
}

// Only horizontal sliders are skinned. The track is drawn at its picture's height and centred
// vertically on the groove. The filled part runs from the groove's left edge to the handle's
// centre. The knob is drawn at its own size over the handle.
bool SkinStyle::drawSlider(const QStyleOptionComplex* option, QPainter* painter,
                           const QWidget* widget) const {
    const auto* skin = theme_->object<CSliderSkin>("Slider");
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (!skin || !slider || slider->orientation != Qt::Horizontal) return false;
    const QRect groove = subControlRect(CC_Slider, slider, SC_SliderGroove, widget);
    const QRect handle = subControlRect(CC_Slider, slider, SC_SliderHandle, widget);
    const ImageSection* track = skin->sectionAt(CSliderSkin::kGroove);
    if (!track) return false;
    QRect line(groove.left(), 0, groove.width(), track->source.height());
    // Only the vertical centre moves, so the line keeps the groove's left edge and width.
    line.moveCenter(QPoint(line.center().x(), groove.center().y()));
    if (!theme_->draw(*painter, track, line)) return false;
    QRect filled = line;
    filled.setRight(handle.center().x());
    theme_->draw(*painter, skin->sectionAt(CSliderSkin::kFilled), filled);
    int state = 0;
    if (slider->activeSubControls & SC_SliderHandle) state = option->state & State_Sunken ? 2 : 1;
    const ImageSection* knob = skin->sectionAt(size_t(CSliderSkin::kHandle + state));
    theme_->draw(*painter, knob, centred(knob, handle));
    return true;
}

void SkinStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                   QPainter* painter, const QWidget* widget) const {
    // Each helper returns false to hand the whole control to the base style, never just part of
    // it.
    bool drawn = false;
    switch (control) {
        case CC_ScrollBar:
            drawn = drawScrollBar(option, painter, widget);
            break;
        case CC_ComboBox:
            drawn = drawComboBox(option, painter, widget);
            break;
        case CC_SpinBox:
            drawn = drawSpinBox(option, painter, widget);
            break;
        case CC_Slider:
            drawn = drawSlider(option, painter, widget);
            break;
        default:
            break;
    }
    if (!drawn) QProxyStyle::drawComplexControl(control, option, painter, widget);
}

int SkinStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                           const QWidget* widget) const {
    switch (metric) {
        case PM_ScrollBarExtent:
        case PM_ScrollBarSliderMin: {
            const auto* skin = theme_->object<CScrollBarSkin>("ScrollBar");
            // Both orientations take the vertical bar's thickness. A skin with no thickness leaves
            // both metrics to the base style.
            if (!skin || skin->vertical.thickness() <= 0) break;
            return metric == PM_ScrollBarExtent ? skin->vertical.thickness()
                                                : std::max(skin->vertical.minThumb(), 8);
        }
        case PM_IndicatorWidth:
        case PM_IndicatorHeight: {
            const auto* skin = theme_->object<CCheckBoxSkin>("CheckBox");
            // The skin's box size is used only from 1 to 63 pixels.
            if (skin && skin->boxSize > 0 && skin->boxSize < 64) return int(skin->boxSize);
            break;
        }
        // Returning 0 stops the base style adding its own press shift on top of the offset that
        // drawControl takes from the entry.
        case PM_ButtonShiftHorizontal:
        case PM_ButtonShiftVertical:
            // The pressed entry says how far its text moves.
            if (theme_->object<CButtonSkin>("Button")) return 0;
            break;
        default:
            break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QPalette SkinStyle::standardPalette() const {
    return theme_->palette();
}

// The base polish runs first. WA_Hover makes skinned widgets repaint on enter and leave, so their
// State_MouseOver pictures appear.
void SkinStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    const int type = GetWindowType(widget);
    if (!isSkinnedType(type)) return;
    widget->setAttribute(Qt::WA_Hover);
    // Labels take the static skin's text and link colours unless the
    // program gave them a palette of their own.
    const auto* staticSkin = theme_->object<CStaticSkin>("Static");
    if (type == kTypeStatic && staticSkin && !widget->testAttribute(Qt::WA_SetPalette)) {
        QPalette p = widget->palette();
        p.setColor(QPalette::Active, QPalette::WindowText, theme_->shade(staticSkin->textColour));
        p.setColor(QPalette::Inactive, QPalette::WindowText, theme_->shade(staticSkin->textColour));
        p.setColor(QPalette::Link, theme_->shade(staticSkin->linkColour));
        widget->setPalette(p);
        // The tag lets unpolish tell this palette apart from one the program set.
        widget->setProperty(kOwnPalette, true);
    }
}

// Only palettes tagged by polish are reset. Clearing WA_SetPalette lets a later polish skin the
// label again.
void SkinStyle::unpolish(QWidget* widget) {
    if (widget->property(kOwnPalette).toBool()) {
        widget->setProperty(kOwnPalette, QVariant());
        widget->setPalette(QPalette());
        widget->setAttribute(Qt::WA_SetPalette, false);
    }
    QProxyStyle::unpolish(widget);
}

}  // namespace veneer
