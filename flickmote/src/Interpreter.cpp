/*
 * Runs action bytecode from frame and clip scripts against a TimelineState. runScript limits
 * nesting and catches read errors; each call builds a Run that walks the bytes, keeping a value
 * stack, four registers, a constant pool and a current target clip. Variables, properties and
 * child clips are reached through path strings resolved from the target or the root, and gotos,
 * play and stop act on clips, which may run further scripts; nesting is therefore counted in the
 * shared ScriptWorld. A failure records the first reason in world.unsupported, and once it is set
 * the running loops and every later runScript stop.
 */
#include "Interpreter.h"

#include <QHash>
#include <cmath>
#include <cstring>
#include <limits>

#include "BitReader.h"
#include "ScriptBuiltins.h"
#include "flickmote/ScriptValue.h"
#include "flickmote/Timeline.h"

namespace flickmote {

namespace {

// Bounds of one script run: instructions executed, stack entries and scripts
// running inside scripts (a goto on another clip runs that clip's actions).
constexpr int kMaxSteps = 200000;
constexpr size_t kMaxStack = 10000;
constexpr int kMaxDepth = 8;

using Value = ScriptValue;
using ClipPtr = std::shared_ptr<TimelineState>;

// The property numbers of GetProperty and SetProperty.
const char* const kPropertyOfIndex[] = {
    "_x",       "_y",     "_xscale", "_yscale",   "_currentframe", "_totalframes",  "_alpha",
    "_visible", "_width", "_height", "_rotation", "_target",       "_framesloaded", "_name"};

class Run {
public:
    // shared_from_this requires that the clip is already owned by a shared_ptr; the target starts
    // as the clip itself.
    Run(TimelineState& self)
        : self_(self.shared_from_this()), target_(self_), world_(self.world()) {
        version_ = world_.version;
    }

    void exec(const QByteArray& code) {
        BitReader r(code, "script");
        int steps = 0;
        // Besides the end of the bytes, the loop stops as soon as any failure is recorded, in this
        // run or a nested one.
        while (!r.atEnd() && ok()) {
            // Every instruction counts, branches included, so an endless loop ends after
            // kMaxSteps.
            if (++steps > kMaxSteps) return fail(QStringLiteral("a script that runs too long"));
            const int op = r.u8();
            if (op == 0) return;
            QByteArray body;
            if (op >= 0x80) body = r.bytes(r.u16());
            BitReader b(body, "action");
            // The offset is relative to the end of the branch instruction; e.g. at pos 20 an
            // offset of -10 continues at byte 10.
            if (op == 0x99 || op == 0x9D) {  // Jump, If
                const int offset = b.s16();
                // If pops its condition and falls through when it is false.
                if (op == 0x9D && !pop().toBool(version_)) continue;
                const qint64 to = qint64(r.pos()) + offset;
                // A target equal to the code size is allowed and simply ends the script.
                if (to < 0 || to > qint64(code.size()))
                    return fail(QStringLiteral("a branch outside its script"));
                r = BitReader(code, "script");
                r.skip(size_t(to));
                continue;
            }
            step(op, b);
        }
    }

private:
    // world_ is shared by nested runs, so a failure anywhere stops them all.
    bool ok() const { return world_.unsupported.isEmpty(); }
    void fail(const QString& why) {
        // Only the first reason is kept.
        if (ok()) world_.unsupported = why;
    }

    Value pop() {
        // Popping an empty stack gives undefined instead of failing.
        if (stack_.empty()) return Value{};
        Value v = std::move(stack_.back());
        stack_.pop_back();
        return v;
    }
    void push(Value v) {
        // Past the limit the value is dropped and a failure recorded.
        if (stack_.size() >= kMaxStack) return fail(QStringLiteral("a script stack overflow"));
        stack_.push_back(std::move(v));
    }
    double num(const Value& v) const { return v.toNumber(version_); }
    QString str(const Value& v) const { return v.toString(version_); }

    // Climbs parent links up to the topmost clip.
    ClipPtr root() const {
        ClipPtr c = self_;
        while (auto p = c->parentClip()) c = p;
        return c;
    }

    Value variable(const QString& name) {
        // "path:name" or "path.name" reads a variable of another clip.
        const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // The later of ':' and '.' splits path from name, e.g. "a/b:x" gives path "a/b" and name
        // "x"; a separator at position 0 does not count.
        const qsizetype cut = std::max(colon, dot);
        if (cut > 0) {
            const ClipPtr c = resolvePath(name.left(cut));
            if (!c) return Value{};
            return member(Value::of(c), name.mid(cut + 1));
        }
        if (name == QLatin1String("this")) return Value::of(target_);
        if (name == QLatin1String("_root") || name == QLatin1String("_level0"))
            return Value::of(root());
        if (name == QLatin1String("_parent")) {
            const ClipPtr p = target_->parentClip();
            return p ? Value::of(p) : Value{};
        }
        if (name.startsWith(QLatin1Char('/'))) {
            const ClipPtr c = resolvePath(name);
            return c ? Value::of(c) : Value{};
        }
        // Math is the built-in object only if the target has no variable of that name.
        if (name == QLatin1String("Math") && !target_->variables().count(name)) {
            Value math;
            math.type = Value::Math;
            return math;
        }
        return member(Value::of(target_), name);
    }

    // A clip named by a path from the current target: "/a/b", "_root.a",
    // "../b", "_parent.b", "a.b", "a:b".
    ClipPtr resolvePath(const QString& path) const {
        QString p = path;
        // Dots and colons become slashes, so "_root.a:b" walks as "_root/a/b".
        p.replace(QLatin1Char('.'), QLatin1Char('/'));
        p.replace(QLatin1Char(':'), QLatin1Char('/'));
        QString rest = p;
        ClipPtr c = target_;
        // A leading slash starts from the root rather than the target.
        if (rest.startsWith(QLatin1Char('/'))) {
            c = root();
            rest.remove(0, 1);
        }
        // Empty parts are skipped and "this" keeps the current clip; a missing child yields null,
        // which ends the walk at the next part.
        for (const QString& part : rest.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            if (!c) return nullptr;
            if (part == QLatin1String("_root") || part == QLatin1String("_level0"))
                c = root();
            else if (part == QLatin1String("_parent") || part == QLatin1String(".."))
                c = c->parentClip();
            else if (part != QLatin1String("this"))
                c = c->childClip(part);
        }
        return c;
    }

    // Lookup order: a string's length, Math constants, then on a clip its property, a child of
    // that name, and last a variable, so properties shadow children and variables.
    Value member(const Value& object, const QString& name) {
        if (object.type == Value::String && name == QLatin1String("length"))
            return Value::of(double(object.string.size()));
        if (object.type == Value::Math) {
            if (const auto c = mathConstant(name)) return *c;
            fail(QStringLiteral("script reads Math.%1").arg(name));
            return Value{};
        }
        if (object.type != Value::Clip) {
            fail(QStringLiteral("script reads %1 of a %2").arg(name, typeName(object)));
            return Value{};
        }
        const ClipPtr c = object.clip.lock();
        // A clip that no longer exists reads as undefined without failing.
        if (!c) return Value{};
        if (const auto p = c->property(name)) return *p;
        if (const ClipPtr child = c->childClip(name)) return Value::of(child);
        const auto it = c->variables().find(name);
        return it == c->variables().end() ? Value{} : it->second;
    }

    void setMember(const Value& object, const QString& name, const Value& v) {
        if (object.type != Value::Clip)
            return fail(QStringLiteral("script sets %1 of a %2").arg(name, typeName(object)));
        const ClipPtr c = object.clip.lock();
        if (!c) return;
        // Property names go through setProperty; any other name is stored as a variable.
        if (c->isProperty(name))
            c->setProperty(name, v);
        else
            c->variables()[name] = v;
    }

    void setVariable(const QString& name, const Value& v) {
        const qsizetype cut =
            std::max(name.lastIndexOf(QLatin1Char(':')), name.lastIndexOf(QLatin1Char('.')));
        if (cut > 0) {
            const ClipPtr c = resolvePath(name.left(cut));
            // A path that names no clip drops the assignment silently.
            if (c) setMember(Value::of(c), name.mid(cut + 1), v);
            return;
        }
        setMember(Value::of(target_), name, v);
    }

    static QString typeName(const Value& v) {
        switch (v.type) {
            case Value::Undefined:
                return QStringLiteral("undefined");
            case Value::Null:
                return QStringLiteral("null");
            case Value::Bool:
                return QStringLiteral("boolean");
            case Value::Number:
                return QStringLiteral("number");
            case Value::String:
                return QStringLiteral("string");
            case Value::Clip:
                return QStringLiteral("movieclip");
            case Value::Math:
                return QStringLiteral("object");
        }
        return {};
    }

    // A frame given as a number (1-based) or a label, optionally "path:frame".
    void gotoValue(const ClipPtr& clip, const Value& frame, bool play, int bias = 0) {
        if (!clip) return;
        if (frame.type == Value::String) {
            bool isNumber = false;
            // A numeric string is a 1-based frame number, e.g. "5" becomes frame 4 plus bias; any
            // other string is a label.
            const int n = frame.string.toInt(&isNumber);
            if (!isNumber) return clip->scriptGotoLabel(frame.string, play);
            return clip->scriptGoto(n - 1 + bias, play);
        }
        const double n = num(frame);
        if (std::isnan(n)) return;
        // Clamping before the int conversion keeps huge values in range; NaN was handled above.
        clip->scriptGoto(int(std::clamp(n, -1e6, 1e6)) - 1 + bias, play);
    }

    void callMethod(const Value& object, const QString& name, const std::vector<Value>& args) {
        if (object.type == Value::Math) {
            const auto r = callMath(name, args, world_);
            if (!r) return fail(QStringLiteral("script calls Math.%1").arg(name));
            return push(*r);
        }
        const ClipPtr c = object.type == Value::Clip ? object.clip.lock() : nullptr;
        if (!c) {
            fail(QStringLiteral("script calls %1 of a %2").arg(name, typeName(object)));
            // Undefined is pushed so the caller's stack stays balanced.
            return push(Value{});
        }
        const QString m = name.toLower();
        const Value first = args.empty() ? Value{} : args.front();
        if (m == QLatin1String("gotoandplay") || m == QLatin1String("gotoandstop"))
            gotoValue(c, first, m == QLatin1String("gotoandplay"));
        else if (m == QLatin1String("play"))
            c->setPlaying(true);
        else if (m == QLatin1String("stop"))
            c->setPlaying(false);
        else if (m == QLatin1String("nextframe"))
            c->scriptGoto(std::min(c->currentFrame() + 1, c->frameCount() - 1), false);
        else if (m == QLatin1String("prevframe"))
            c->scriptGoto(std::max(c->currentFrame() - 1, 0), false);
        else
            return fail(QStringLiteral("script calls %1 of a movie clip").arg(name));
        // Each handled clip method leaves undefined as its result.
        push(Value{});
    }

    // One push action may carry several values, each led by a type byte.
    void readPush(BitReader& b) {
        while (!b.atEnd() && ok()) {
            const int type = b.u8();
            switch (type) {
                case 0:
                    push(Value::of(b.string()));
                    break;
                case 1: {
                    // Type 1 is a 32-bit float given by its bit pattern.
                    const uint32_t bits = b.u32();
                    float f;
                    std::memcpy(&f, &bits, 4);
                    push(Value::of(double(f)));
                    break;
                }
                case 2:
                    push(Value::null());
                    break;
                case 3:
                    push(Value{});
                    break;
                case 4: {
                    const int reg = b.u8();
                    // Only registers 0 to 3 exist; any other number pushes undefined.
                    push(reg < 4 ? registers_[reg] : Value{});
                    break;
                }
                case 5:
                    push(Value::of(b.u8() != 0));
                    break;
                case 6: {
                    // Two 32-bit halves, the high one first.
                    const uint64_t hi = b.u32(), lo = b.u32();
                    const uint64_t bits = (hi << 32) | lo;
                    double d;
                    std::memcpy(&d, &bits, 8);
                    push(Value::of(d));
                    break;
                }
                case 7:
                    // Type 7 is a signed 32-bit integer.
                    push(Value::of(double(int32_t(b.u32()))));
                    break;
                case 8:
                case 9: {
                    const int i = type == 8 ? b.u8() : b.u16();
                    // Types 8 and 9 index the constant pool with 8 or 16 bits; an index past its
                    // end pushes undefined.
                    push(size_t(i) < pool_.size() ? Value::of(pool_[size_t(i)]) : Value{});
                    break;
                }
                default:
                    return fail(QStringLiteral("push of type %1").arg(type));
            }
        }
    }

    double integer(const Value& v) const {
        const double n = num(v);
        // Truncates toward zero and narrows to 32 bits, e.g. -3.9 gives -3; NaN and infinities
        // give 0.
        return std::isfinite(n) ? double(int32_t(int64_t(std::trunc(n)))) : 0;
    }

    void step(int op, BitReader& b) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        switch (op) {
            case 0x04:
                return target_->scriptGoto(
                    std::min(target_->currentFrame() + 1, target_->frameCount() - 1), false);
            case 0x05:
                return target_->scriptGoto(std::max(target_->currentFrame() - 1, 0), false);
            case 0x06:
                return target_->setPlaying(true);
            case 0x07:
                return target_->setPlaying(false);
            case 0x08:  // toggle quality
            case 0x09:  // stop sounds
                return;
            case 0x0A:
            case 0x0B:
            case 0x0C:
            case 0x0D:
            case 0x3F: {
                // The top of the stack is the right operand, so it is popped first.
                const double y = num(pop()), x = num(pop());
                double r = 0;
                if (op == 0x0A) r = x + y;
                if (op == 0x0B) r = x - y;
                if (op == 0x0C) r = x * y;
                // Before version 5 a division by zero gives NaN; from version 5 the plain double
                // division is used.
                if (op == 0x0D) r = y == 0 && version_ < 5 ? nan : x / y;
                if (op == 0x3F) r = std::fmod(x, y);
                return push(Value::of(r));
            }
            case 0x0E: {
                const double y = num(pop()), x = num(pop());
                return push(Value::of(x == y));
            }
            case 0x0F: {
                const double y = num(pop()), x = num(pop());
                return push(Value::of(x < y));
            }
            case 0x10:
            case 0x11: {
                // Both operands are popped and converted before combining; there is no
                // short-circuit.
                const bool y = pop().toBool(version_), x = pop().toBool(version_);
                return push(Value::of(op == 0x10 ? (x && y) : (x || y)));
            }
            case 0x12:
                return push(Value::of(!pop().toBool(version_)));
            case 0x13: {
                const QString y = str(pop()), x = str(pop());
                return push(Value::of(x == y));
            }
            case 0x14:
                return push(Value::of(double(str(pop()).size())));
            case 0x15: {  // substring: string, index (1-based), count
                // Pops count, index and string in that order; the index is clamped into the string
                // and a negative count takes the rest, e.g. ("hello", 2, 3) gives "ell".
                const double count = integer(pop()), index = integer(pop());
                const QString s = str(pop());
                const qsizetype from = qsizetype(std::clamp(index - 1, 0.0, double(s.size())));
                const qsizetype n = count < 0 ? -1 : qsizetype(std::min(count, double(s.size())));
                return push(Value::of(s.mid(from, n)));
            }
            case 0x17:
                pop();
                return;
            case 0x18:
                return push(Value::of(integer(pop())));
            case 0x1C:
                return push(variable(str(pop())));
            case 0x1D: {
                const Value v = pop();
                return setVariable(str(pop()), v);
            }
            case 0x20:  // SetTarget2
                return setTarget(str(pop()));
            case 0x21: {
                const QString y = str(pop()), x = str(pop());
                return push(Value::of(x + y));
            }
            case 0x22: {
                const int index = int(integer(pop()));
                const ClipPtr c = resolvePath(str(pop()));
                // The path is popped even when the index is out of range.
                if (index < 0 || index >= int(std::size(kPropertyOfIndex)))
                    return fail(QStringLiteral("property %1").arg(index));
                if (!c) return push(Value{});
                return push(member(Value::of(c), QLatin1String(kPropertyOfIndex[index])));
            }
            case 0x23: {
                const Value v = pop();
                const int index = int(integer(pop()));
                const ClipPtr c = resolvePath(str(pop()));
                if (index < 0 || index >= int(std::size(kPropertyOfIndex)))
                    return fail(QStringLiteral("property %1").arg(index));
                if (c) c->setProperty(QLatin1String(kPropertyOfIndex[index]), v);
                return;
            }
            case 0x26:
                world_.traces << str(pop());
                return;
            case 0x29: {
                const QString y = str(pop()), x = str(pop());
                return push(Value::of(x < y));
            }
            case 0x30: {  // random(n): 0..n-1
                const double n = integer(pop());
                // random(n) gives 0 for n up to 0, otherwise a uniform pick in 0..n-1, e.g. 0, 1
                // or 2 for random(3).
                if (n <= 0) return push(Value::of(0.0));
                std::uniform_int_distribution<int64_t> pick(0, int64_t(n) - 1);
                return push(Value::of(double(pick(world_.random))));
            }
            case 0x34:  // milliseconds since the movie started, in movie time
                // Elapsed movie time in whole milliseconds, e.g. 25 ticks at 12 frames a second
                // give 2083.
                return push(Value::of(std::floor(world_.ticks * 1000.0 / world_.frameRate)));
            case 0x3C: {
                const Value v = pop();
                return setVariable(str(pop()), v);
            }
            case 0x41: {
                const QString name = str(pop());
                // Declaring an existing variable keeps its value.
                if (!target_->variables().count(name)) target_->variables()[name] = Value{};
                return;
            }
            case 0x44: {
                const Value v = pop();
                const QString t = v.type == Value::Bool ? QStringLiteral("boolean") : typeName(v);
                return push(Value::of(t));
            }
            case 0x47: {
                const Value y = pop(), x = pop();
                // Concatenates if either side is a string, otherwise adds as numbers.
                if (x.type == Value::String || y.type == Value::String)
                    return push(Value::of(str(x) + str(y)));
                return push(Value::of(num(x) + num(y)));
            }
            case 0x48:
            case 0x67: {
                Value y = pop(), x = pop();
                // Greater-than is less-than with the operands swapped; a NaN operand gives
                // undefined.
                if (op == 0x67) std::swap(x, y);
                if (x.type == Value::String && y.type == Value::String)
                    return push(Value::of(x.string < y.string));
                const double a = num(x), c = num(y);
                if (std::isnan(a) || std::isnan(c)) return push(Value{});
                return push(Value::of(a < c));
            }
            case 0x49: {
                const Value y = pop(), x = pop();
                return push(Value::of(x.looselyEquals(y, version_)));
            }
            case 0x66: {
                const Value y = pop(), x = pop();
                // Strict equality also requires the same type.
                return push(Value::of(x.type == y.type && x.looselyEquals(y, version_)));
            }
            case 0x68: {
                const QString y = str(pop()), x = str(pop());
                return push(Value::of(x > y));
            }
            case 0x4A:
                return push(Value::of(num(pop())));
            case 0x4B:
                return push(Value::of(str(pop())));
            case 0x4C: {
                // Duplicating an empty stack pushes undefined.
                const Value v = stack_.empty() ? Value{} : stack_.back();
                return push(v);
            }
            case 0x4D: {
                const Value y = pop(), x = pop();
                push(y);
                return push(x);
            }
            case 0x4E: {
                const QString name = str(pop());
                // Pops the member name, then the object.
                return push(member(pop(), name));
            }
            case 0x4F: {
                const Value v = pop();
                const QString name = str(pop());
                // Pops value, name and object in that order.
                return setMember(pop(), name, v);
            }
            case 0x50:
                return push(Value::of(num(pop()) + 1));
            case 0x51:
                return push(Value::of(num(pop()) - 1));
            case 0x52: {
                const Value nameValue = pop();
                const Value object = pop();
                const double count = num(pop());
                std::vector<Value> args;
                // Pops name, object and count, then up to 64 arguments with the first one on top.
                for (int i = 0; i < int(std::clamp(count, 0.0, 64.0)); ++i) args.push_back(pop());
                // A missing name means the object itself is called as a function.
                if (nameValue.type == Value::Undefined || str(nameValue).isEmpty())
                    return fail(QStringLiteral("script calls a function value"));
                return callMethod(object, str(nameValue), args);
            }
            case 0x3D: {
                const QString name = str(pop());
                const double count = num(pop());
                std::vector<Value> args;
                for (int i = 0; i < int(std::clamp(count, 0.0, 64.0)); ++i) args.push_back(pop());
                const auto r = callGlobal(name, args, world_);
                if (!r) return fail(QStringLiteral("script calls function %1").arg(name));
                return push(*r);
            }
            case 0x60:
            case 0x61:
            case 0x62:
            case 0x63:
            case 0x64:
            case 0x65: {
                const auto y = int32_t(int64_t(integer(pop()))),
                           x = int32_t(int64_t(integer(pop())));
                // Operands are 32-bit integers and only the low 5 bits of the shift count are
                // used, so a shift by 33 acts as 1; 0x65 shifts unsigned, e.g. -1 by 28 gives 15.
                const int shift = y & 31;
                double r = 0;
                if (op == 0x60) r = x & y;
                if (op == 0x61) r = x | y;
                if (op == 0x62) r = x ^ y;
                if (op == 0x63) r = int32_t(uint32_t(x) << shift);
                if (op == 0x64) r = x >> shift;
                if (op == 0x65) r = uint32_t(x) >> shift;
                return push(Value::of(r));
            }
            case 0x81:
                // The frame index in the body is 0-based, and the clip stops there.
                return target_->scriptGoto(b.u16(), false);
            case 0x87: {
                const int reg = b.u8();
                // The top value is copied into the register without being popped.
                if (reg < 4) registers_[reg] = stack_.empty() ? Value{} : stack_.back();
                return;
            }
            case 0x88: {
                // A new constant pool replaces the old one entirely.
                pool_.clear();
                const int n = b.u16();
                for (int i = 0; i < n; ++i) pool_.push_back(b.string());
                return;
            }
            case 0x8B:
                return setTarget(b.string());
            case 0x8C:
                return target_->scriptGotoLabel(b.string(), false);
            case 0x96:
                return readPush(b);
            case 0x9F: {
                const int flags = b.u8();
                const int bias = (flags & 0x02) ? b.u16() : 0;
                const Value frame = pop();
                // A "path:frame" string sends the goto to another clip; any other value is a frame
                // of the current target.
                QString s = frame.type == Value::String ? frame.string : QString();
                const qsizetype colon = s.lastIndexOf(QLatin1Char(':'));
                if (colon >= 0) {
                    const ClipPtr c = resolvePath(s.left(colon));
                    return gotoValue(c, Value::of(s.mid(colon + 1)), flags & 0x01, bias);
                }
                return gotoValue(target_, frame, flags & 0x01, bias);
            }
            default:
                return fail(QStringLiteral("action 0x%1").arg(op, 2, 16, QLatin1Char('0')));
        }
    }

    void setTarget(const QString& path) {
        // An empty path returns the target to the clip whose script is running.
        if (path.isEmpty()) {
            target_ = self_;
            return;
        }
        const ClipPtr c = resolvePath(path);
        if (!c) return fail(QStringLiteral("script targets a missing clip %1").arg(path));
        target_ = c;
    }

    ClipPtr self_;
    ClipPtr target_;
    ScriptWorld& world_;
    int version_ = 0;
    std::vector<Value> stack_;
    Value registers_[4];
    std::vector<QString> pool_;
};

}  // namespace

// The opcodes that step and exec handle; readActions and checkScript call this to decide whether a
// body can be run.
bool isScriptAction(int code) {
    static const QList<int> known = {
        0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10,
        0x11, 0x12, 0x13, 0x14, 0x15, 0x17, 0x18, 0x1C, 0x1D, 0x20, 0x21, 0x22, 0x23,
        0x26, 0x29, 0x30, 0x34, 0x3C, 0x3D, 0x3F, 0x41, 0x44, 0x47, 0x48, 0x49, 0x4A,
        0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x60, 0x61, 0x62, 0x63, 0x64,
        0x65, 0x66, 0x67, 0x68, 0x81, 0x87, 0x88, 0x8B, 0x8C, 0x96, 0x99, 0x9D, 0x9F};
    return known.contains(code);
}

void runScript(const QByteArray& code, TimelineState& self) {
    ScriptWorld& world = self.world();
    // After any recorded failure, later scripts are not run at all.
    if (!world.unsupported.isEmpty()) return;
    // Depth counts runScript calls nested through gotos on other clips; the call that would be the
    // ninth level fails instead.
    if (world.depth >= kMaxDepth) {
        world.unsupported = QStringLiteral("scripts nested too deep");
        return;
    }
    ++world.depth;
    // SwfError comes from the readers running past the end of the code or a body.
    try {
        Run(self).exec(code);
    } catch (const SwfError& e) {
        // A script cut off mid-action: the reader checked its layout, so this
        // is a damaged body that other players may still make sense of.
        if (world.unsupported.isEmpty())
            world.unsupported =
                QStringLiteral("damaged script: %1").arg(QString::fromUtf8(e.what()));
    }
    // Depth is restored both after a normal return and after a caught SwfError.
    --world.depth;
}

}  // namespace flickmote
