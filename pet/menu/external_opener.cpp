#include "pet/menu/external_opener.h"

#include <QtCore/QProcess>
#include <QtGui/QDesktopServices>

namespace pet::menu {
namespace {

class DesktopOpener final : public ExternalOpener {
  public:
    bool open_url(const QUrl& url) override { return QDesktopServices::openUrl(url); }
    bool start_detached(const QString& program, const QStringList& arguments) override {
        return QProcess::startDetached(program, arguments);
    }
};

ExternalOpener*& installed_opener() {
    static ExternalOpener* opener = nullptr;
    return opener;
}

}  // namespace

ExternalOpener& external_opener() {
    static DesktopOpener desktop;
    ExternalOpener* installed = installed_opener();
    return installed ? *installed : desktop;
}

ScopedExternalOpener::ScopedExternalOpener(ExternalOpener& opener) : previous_(installed_opener()) {
    installed_opener() = &opener;
}

ScopedExternalOpener::~ScopedExternalOpener() {
    installed_opener() = previous_;
}

}  // namespace pet::menu
