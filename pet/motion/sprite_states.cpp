#include "pet/motion/sprite_states.h"

namespace pet::motion {

QString interaction_state_name(InteractionState state) {
    switch (state) {
        case InteractionState::Normal:
            return QStringLiteral("normal");
        case InteractionState::Drag:
            return QStringLiteral("drag");
        case InteractionState::Thrown:
            return QStringLiteral("thrown");
    }
    return QStringLiteral("normal");
}

QString facing_name(Facing facing) {
    return facing == Facing::Right ? QStringLiteral("right") : QStringLiteral("left");
}

std::optional<Facing> facing_from_name(const QString& name) {
    const QString text = name.trimmed().toLower();
    if (text == QLatin1String("left")) {
        return Facing::Left;
    }
    if (text == QLatin1String("right")) {
        return Facing::Right;
    }
    return std::nullopt;
}

}  // namespace pet::motion
