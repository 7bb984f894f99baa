#pragma once

class QWidget;

// A control whose feature is not there yet: disabled, with a tooltip that
// says so instead of just being grey. The tooltip goes away by itself when
// the control is enabled.
void markComingSoon(QWidget* control);
// The tooltip text of such a control.
extern const char* const kComingSoonText;
