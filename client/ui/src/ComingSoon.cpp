/*
 * markComingSoon disables a control and sets the "即将推出" tooltip. It also attaches a helper,
 * parented to the control, that watches the control's events for it becoming enabled.
 */
#include "ComingSoon.h"

#include <QEvent>
#include <QWidget>

const char* const kComingSoonText = "即将推出";

namespace {
// Clears the tooltip once its control is enabled, then goes away.
class ClearWhenEnabled : public QObject {
public:
    explicit ClearWhenEnabled(QWidget* control) : QObject(control), control_(control) {
        control->installEventFilter(this);
    }
    // On the first enable, the tooltip is removed only if it still holds the coming-soon text, so
    // a tooltip set meanwhile is kept. The helper then detaches and deletes itself. Returning
    // false never swallows the event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == control_ && event->type() == QEvent::EnabledChange &&
            control_->isEnabled()) {
            if (control_->toolTip() == QString::fromUtf8(kComingSoonText)) control_->setToolTip({});
            control_->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* control_;
};
}  // namespace

void markComingSoon(QWidget* control) {
    control->setEnabled(false);
    control->setToolTip(QString::fromUtf8(kComingSoonText));
    new ClearWhenEnabled(control);
}
