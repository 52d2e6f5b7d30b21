// What the file interpretation needs of the pets it speaks through: the
// configuration it reads, the alert queue for its question and the bubble
// for its progress and answers.
#pragma once

#include <QtCore/QString>

#include "pet/bubble/alert_record.h"

namespace pet {
class ConfigView;
}

namespace pet::file_interpret {

class InterpretHost {
  public:
    virtual ~InterpretHost() = default;
    // Null while there is none to read.
    virtual ConfigView* cfg() = 0;
    virtual bool show_alert(const bubble::AlertRequest& request) = 0;
    virtual void resolve_alert(const QString& alert_id) = 0;
    virtual void show_bubble(const QString& text, int duration_ms) = 0;
};

}  // namespace pet::file_interpret
