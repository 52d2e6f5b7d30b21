#include "pet/menu/animation_icon_cache.h"

namespace pet::menu {

AnimationIconCacheKey animation_icon_cache_key(const AnimationLibraryRef& library,
                                               const QString& name) {
    return {library.get(), name};
}

AnimationIconCacheEntry animation_icon_cache_entry(const AnimationLibraryRef& library,
                                                   const QImage& image) {
    return {library ? std::weak_ptr<const void>(library) : std::weak_ptr<const void>(), image};
}

QImage animation_icon_cache_hit(const AnimationIconCacheEntry& entry,
                                const AnimationLibraryRef& library) {
    const AnimationLibraryRef alive = entry.first.lock();
    if (!alive || !library || alive != library) {
        return {};
    }
    return entry.second;
}

int animation_icon_cache_drop_library(AnimationIconCacheMap& cache,
                                      const AnimationLibraryRef& library) {
    if (!library) {
        return 0;
    }
    int removed = 0;
    for (auto it = cache.begin(); it != cache.end();) {
        const AnimationLibraryRef alive = it->second.first.lock();
        if (!alive || alive == library) {
            it = cache.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

QImage AnimationIconCache::cached(const AnimationLibraryRef& library, const QString& name) const {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(animation_icon_cache_key(library, name));
    return found == entries_.end() ? QImage()
                                   : animation_icon_cache_hit(found->second, library).copy();
}

QImage AnimationIconCache::image(const AnimationLibraryRef& library, const QString& name,
                                 const Decoder& decode) {
    const AnimationIconCacheKey key = animation_icon_cache_key(library, name);
    {
        std::lock_guard guard(lock_);
        const auto found = entries_.find(key);
        if (found != entries_.end()) {
            const QImage hit = animation_icon_cache_hit(found->second, library);
            if (!hit.isNull()) {
                return hit.copy();
            }
        }
        if (!decoding_.insert(key).second) {
            return {};
        }
    }
    struct Done {
        AnimationIconCache& cache;
        const AnimationIconCacheKey& key;
        ~Done() {
            std::lock_guard guard(cache.lock_);
            cache.decoding_.erase(key);
        }
    } done{*this, key};
    QImage image = decode ? decode(library, name) : QImage();
    if (!image.isNull() && library) {
        std::lock_guard guard(lock_);
        if (entries_.size() >= ANIMATION_ICON_CACHE_MAX_ENTRIES) {
            entries_.clear();
        }
        entries_[key] = animation_icon_cache_entry(library, image);
    }
    return image;
}

void AnimationIconCache::clear() {
    std::lock_guard guard(lock_);
    entries_.clear();
}

int AnimationIconCache::drop_library(const AnimationLibraryRef& library) {
    std::lock_guard guard(lock_);
    return animation_icon_cache_drop_library(entries_, library);
}

std::size_t AnimationIconCache::size() const {
    std::lock_guard guard(lock_);
    return entries_.size();
}

std::shared_ptr<const AnimationIconSource> make_animation_icon_source(
    std::function<AnimationLibraryRef()> current_library, AnimationIconCache::Decoder decode,
    std::shared_ptr<AnimationIconCache> cache) {
    auto source = std::make_shared<AnimationIconSource>();
    source->animation_icon_cached_image = [current_library, cache](const QString& name) {
        return cache->cached(current_library(), name);
    };
    source->animation_icon_image = [current_library, decode, cache](const QString& name) {
        return cache->image(current_library(), name, decode);
    };
    return source;
}

}  // namespace pet::menu
