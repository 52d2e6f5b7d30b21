// Everything a menu entry opens outside the program: addresses and files
// through the desktop's URL handler, programs started detached. One role,
// so that tests record what would be opened and nothing starts.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

namespace pet::menu {

class ExternalOpener {
  public:
    virtual ~ExternalOpener() = default;
    // The desktop's handler for the address (a browser, the file manager,
    // the document's application); true when the request was accepted.
    virtual bool open_url(const QUrl& url) = 0;
    // Starts a program detached from the pet (it outlives it); true when it
    // started.
    virtual bool start_detached(const QString& program, const QStringList& arguments) = 0;
};

// The opener in force: a ScopedExternalOpener's, else the desktop's.
ExternalOpener& external_opener();

// Installs an opener for its lifetime (tests), restoring the previous one.
class ScopedExternalOpener {
  public:
    explicit ScopedExternalOpener(ExternalOpener& opener);
    ~ScopedExternalOpener();
    ScopedExternalOpener(const ScopedExternalOpener&) = delete;
    ScopedExternalOpener& operator=(const ScopedExternalOpener&) = delete;

  private:
    ExternalOpener* previous_;
};

}  // namespace pet::menu
