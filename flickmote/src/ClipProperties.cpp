// The properties scripts read and set on a movie clip: its place, scale,
// rotation, alpha and visibility in its parent, and its frames.
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "flickmote/ScriptValue.h"
#include "flickmote/Timeline.h"

namespace flickmote {

namespace {

const QStringList& propertyNames() {
    static const QStringList names = {
        QStringLiteral("_x"),           QStringLiteral("_y"),
        QStringLiteral("_xscale"),      QStringLiteral("_yscale"),
        QStringLiteral("_rotation"),    QStringLiteral("_alpha"),
        QStringLiteral("_visible"),     QStringLiteral("_currentframe"),
        QStringLiteral("_totalframes"), QStringLiteral("_framesloaded"),
        QStringLiteral("_name"),        QStringLiteral("_width"),
        QStringLiteral("_height"),      QStringLiteral("_target"),
    };
    return names;
}

struct Decomposed {
    double xscale, yscale, rotation;  // scales in per cent, rotation in degrees
};

// Each scale is the length of a matrix row times 100, and the rotation is the angle of the first
// row. So a quarter turn, QTransform(0, 1, -1, 0, ...), gives 100, 100 and 90 degrees; any skew is
// lost.
Decomposed decompose(const QTransform& m) {
    return {std::hypot(m.m11(), m.m12()) * 100, std::hypot(m.m21(), m.m22()) * 100,
            qRadiansToDegrees(std::atan2(m.m12(), m.m11()))};
}

// Inverse of decompose for an unskewed matrix, keeping the given translation. The y axis turns
// together with the x axis.
QTransform compose(const Decomposed& d, double dx, double dy) {
    const double a = qDegreesToRadians(d.rotation);
    const double sx = d.xscale / 100, sy = d.yscale / 100;
    return QTransform(sx * std::cos(a), sx * std::sin(a), -sy * std::sin(a), sy * std::cos(a), dx,
                      dy);
}

}  // namespace

bool TimelineState::isProperty(const QString& name) const {
    // The match ignores case, so _X and _x name the same property.
    return propertyNames().contains(name, Qt::CaseInsensitive);
}

std::optional<ScriptValue> TimelineState::property(const QString& raw) {
    const QString name = raw.toLower();
    if (!isProperty(name)) return std::nullopt;
    // Frames count from 0 internally but from 1 for scripts.
    if (name == QLatin1String("_currentframe")) return ScriptValue::of(double(current_ + 1));
    if (name == QLatin1String("_totalframes") || name == QLatin1String("_framesloaded"))
        return ScriptValue::of(double(frameCount()));
    // Null for the main timeline or for a clip no longer in its parent's list. The reads below
    // then report an unnamed, visible, untransformed clip at full alpha.
    const Instance* in = ownInstance();
    if (name == QLatin1String("_name")) return ScriptValue::of(in ? in->name : QString());
    if (name == QLatin1String("_visible")) return ScriptValue::of(in ? in->visible : true);
    const QTransform m = in ? in->matrix : QTransform();
    const Decomposed d = decompose(m);
    // Twips to pixels: a dx of 100 reads as 5.
    if (name == QLatin1String("_x")) return ScriptValue::of(m.dx() / 20);
    if (name == QLatin1String("_y")) return ScriptValue::of(m.dy() / 20);
    if (name == QLatin1String("_xscale")) return ScriptValue::of(d.xscale);
    if (name == QLatin1String("_yscale")) return ScriptValue::of(d.yscale);
    if (name == QLatin1String("_rotation")) return ScriptValue::of(d.rotation);
    if (name == QLatin1String("_alpha"))
        return ScriptValue::of(in ? double(in->cxform.mul[3]) * 100 : 100.0);
    // _width, _height and _target need what the player does not track.
    if (world_->unsupported.isEmpty())
        world_->unsupported = QStringLiteral("script reads %1").arg(name);
    return ScriptValue{};
}

void TimelineState::setProperty(const QString& raw, const ScriptValue& v) {
    const QString name = raw.toLower();
    Instance* in = ownInstance();
    const double value = v.toNumber(world_->version);
    auto refuse = [&] {
        if (world_->unsupported.isEmpty())
            world_->unsupported = QStringLiteral("script sets %1").arg(name);
    };
    if (!in) {
        refuse();  // the main timeline, or a clip no longer shown
        return;
    }
    // Handled before the number check, because _visible converts with toBool and accepts any
    // value.
    if (name == QLatin1String("_visible")) {
        in->visible = v.toBool(world_->version);
        return;
    }
    if (std::isnan(value)) return;  // setting a property to something not a number does nothing
    // Far beyond any stage, yet finite for the painter.
    const double n = std::clamp(value, -1e7, 1e7);
    const QTransform& m = in->matrix;
    // Only the translation changes, so 5 pixels become 100 twips. Marking the instance scripted
    // keeps its timeline from moving it again.
    if (name == QLatin1String("_x") || name == QLatin1String("_y")) {
        const bool x = name == QLatin1String("_x");
        in->matrix = QTransform(m.m11(), m.m12(), m.m21(), m.m22(), x ? n * 20 : m.dx(),
                                x ? m.dy() : n * 20);
        in->scripted = true;
        return;
    }
    Decomposed d = decompose(in->matrix);
    if (name == QLatin1String("_xscale"))
        d.xscale = n;
    else if (name == QLatin1String("_yscale"))
        d.yscale = n;
    else if (name == QLatin1String("_rotation"))
        d.rotation = n;
    else if (name == QLatin1String("_alpha")) {
        // Alpha is a percentage of the alpha multiplier, so 50 gives 0.5. The add term is left as
        // it was.
        in->cxform.mul[3] = float(n / 100);
        in->scripted = true;
        return;
    } else {
        // Any other name lands here and is recorded as unsupported. That includes list members
        // such as _currentframe, _name or _width, and names that are no property.
        refuse();
        return;
    }
    // Rebuilding the matrix from its decomposed parts drops any skew the placed matrix had.
    in->matrix = compose(d, m.dx(), m.dy());
    in->scripted = true;
}

}  // namespace flickmote
