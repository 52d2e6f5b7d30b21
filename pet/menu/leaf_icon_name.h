// The icons flag of the leaf builders: with icons off no vector icon is set.
#pragma once

#include <QtCore/QString>

namespace pet::menu {

inline QString leaf_icon_name(bool icons, const char* name) {
    return icons ? QString::fromLatin1(name) : QString();
}

}  // namespace pet::menu
