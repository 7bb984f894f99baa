#pragma once
// The one way the core hands work to the thread an object lives on: the
// function runs there, after everything posted to that object before it, and
// not at all once the object is gone. Worker threads report this way; they
// never call a window-thread object directly.

#include <QMetaObject>
#include <QObject>
#include <utility>

namespace clientcore {

template <class F>
void postTo(QObject* owner, F&& f) {
    QMetaObject::invokeMethod(owner, std::forward<F>(f), Qt::QueuedConnection);
}

}  // namespace clientcore
