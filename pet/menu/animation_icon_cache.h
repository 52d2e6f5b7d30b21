// The thumbnail cache of a menu host, shared by all its menu trees and
// written from the thumbnail pools of several submenus at once.
//
// It is the one owner of menu thumbnails: 128 entries at most (emptied when
// full), keyed by the identity of the animation library they came from and
// checked against a weak reference to it, so a character switch can never
// bring an old character's picture into a new menu even when the new
// library reuses the old one's address. The media layer's byte-budget
// caches hold clips and frames, not thumbnails.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include <QtCore/QString>
#include <QtGui/QImage>

#include "pet/menu/menu_host.h"

namespace pet::menu {

// The pet's current animation library as the host holds it; only its
// identity and lifetime matter here.
using AnimationLibraryRef = std::shared_ptr<const void>;

inline constexpr std::size_t ANIMATION_ICON_CACHE_MAX_ENTRIES = 128;

using AnimationIconCacheKey = std::pair<const void*, QString>;
// A null library has no weak reference and so never hits.
using AnimationIconCacheEntry = std::pair<std::weak_ptr<const void>, QImage>;
using AnimationIconCacheMap = std::map<AnimationIconCacheKey, AnimationIconCacheEntry>;

AnimationIconCacheKey animation_icon_cache_key(const AnimationLibraryRef& library,
                                               const QString& name);
AnimationIconCacheEntry animation_icon_cache_entry(const AnimationLibraryRef& library,
                                                   const QImage& image);
// The image when the entry's library is alive and is exactly `library`; a
// key match alone never counts, as addresses of dead libraries are reused.
QImage animation_icon_cache_hit(const AnimationIconCacheEntry& entry,
                                const AnimationLibraryRef& library);
// Removes the entries of `library` and of every library that is gone;
// returns how many went. A null library removes nothing.
int animation_icon_cache_drop_library(AnimationIconCacheMap& cache,
                                      const AnimationLibraryRef& library);

class AnimationIconCache {
  public:
    // The clip's representative frame; a null image when the library has
    // no clip of that name. May throw.
    using Decoder = std::function<QImage(const AnimationLibraryRef&, const QString& name)>;

    // A copy of the cached image, or a null image; starts no work.
    QImage cached(const AnimationLibraryRef& library, const QString& name) const;
    // Decodes when needed. A name that another caller is decoding right now
    // gives a null image at once: that caller's job delivers it, and no
    // pool thread ever waits for another.
    QImage image(const AnimationLibraryRef& library, const QString& name, const Decoder& decode);
    // After the main pet switched character.
    void clear();
    // After a spawned pet exited.
    int drop_library(const AnimationLibraryRef& library);
    std::size_t size() const;

  private:
    mutable std::mutex lock_;
    AnimationIconCacheMap entries_;
    std::set<AnimationIconCacheKey> decoding_;
};

// The host's thumbnail pair over a cache: the library is taken once per
// request and used for the lookup, the decode and the store alike, so a
// character switch during a decode stores under the old library.
std::shared_ptr<const AnimationIconSource> make_animation_icon_source(
    std::function<AnimationLibraryRef()> current_library, AnimationIconCache::Decoder decode,
    std::shared_ptr<AnimationIconCache> cache);

}  // namespace pet::menu
