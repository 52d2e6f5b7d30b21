// Whether music plays in the background, as music-sing asks it once a
// second on the GUI thread: answers come from cached state only and never
// block.
#pragma once

namespace pet::music {

class MusicDetector {
  public:
    virtual ~MusicDetector() = default;
    // Whether media sessions of known web browsers count as music (default
    // off); pushed before every check.
    virtual void set_browser_media_enabled(bool on) = 0;
    // False on any error or when nothing can be asked.
    virtual bool is_music_playing() = 0;
};

// Where no player can be asked: never music.
class NoMusicDetector final : public MusicDetector {
  public:
    void set_browser_media_enabled(bool) override {}
    bool is_music_playing() override { return false; }
};

}  // namespace pet::music
