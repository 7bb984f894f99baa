// The module libzeviweb.so: the browser parts of the client, loaded at run
// time by WebParts::get().
#include <pagepane/pagepane.h>

#include "StartPageView.h"
#include "WebParts.h"

namespace {

class BrowserParts : public WebParts {
public:
    StartPagePane* createStartPagePane(QWidget* parent) override {
        return new StartPageView(parent);
    }
    QString chooseFromCatalogue(const QString& url) override { return IERun(url); }
};

}  // namespace

extern "C" Q_DECL_EXPORT WebParts* ZeviWebParts() {
    static BrowserParts parts;
    return &parts;
}
