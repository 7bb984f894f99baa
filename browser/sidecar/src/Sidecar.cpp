// The plug-in that gives the emoticon page its external functions:
// "HelloWorld" (adds two numbers, shows that it ran) and "MF" (hands the
// page's choice to the window and so closes it).
#include <hostbind/hostbind.h>

#include <QCoreApplication>
#include <QMessageBox>
#include <QWidget>
#include <cstdlib>

namespace {

class SidecarFuncs : public hostbind::CExternFunc {
public:
    void LoadFunc() override {
        AddFunc("HelloWorld", [](QVariant* result, const std::vector<std::string>& args) {
            const auto number = [&](std::size_t i) {
                return i < args.size()
                           ? static_cast<int32_t>(std::strtol(args[i].c_str(), nullptr, 10))
                           : 0;
            };
            *result = QVariant::fromValue<int32_t>(number(0) + number(1));
            QMessageBox::information(nullptr, QStringLiteral("提示"),
                                     QStringLiteral("外函数被执行"));
            return true;
        });
        AddFunc("MF", [this](QVariant*, const std::vector<std::string>& args) {
            if (args.empty()) return false;  // nothing to hand back
            // Posted, so the window closes after this script call has returned.
            if (QObject* window = IEMain())
                QCoreApplication::postEvent(
                    window, new hostbind::AnswerEvent(QByteArray::fromStdString(args[0])));
            return true;
        });
    }
};

}  // namespace

// One object for as long as the plug-in is loaded; the caller never frees it.
extern "C" Q_DECL_EXPORT hostbind::CExternFunc* GetOutFClass() {
    static SidecarFuncs funcs;
    return &funcs;
}
