#include "pet/settings/click_sound_standin.h"

namespace pet::settings {

ClickSoundPort& click_sound_port() {
    static ClickSoundStandIn stand_in;
    return stand_in;
}

}  // namespace pet::settings
