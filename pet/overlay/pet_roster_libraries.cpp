// What the roster's pets' libraries are asked at quit, stop, lock and
// session end: the product library's own operations by default, each call
// isolated so that one failing library never keeps the others from theirs.
#include "pet/base/logging.h"
#include "pet/base/run_isolated.h"
#include "pet/media/movie_library.h"
#include "pet/overlay/pet_roster.h"

namespace pet::overlay {

namespace {

std::function<void(media::ClipLibrary&)> on_movie_library(void (*op)(media::MovieLibrary&)) {
    return [op](media::ClipLibrary& library) {
        if (auto* movie = dynamic_cast<media::MovieLibrary*>(&library)) {
            op(*movie);
        }
    };
}

}  // namespace

LibraryOps product_library_ops() {
    return {
        .shutdown = on_movie_library([](media::MovieLibrary& l) { l.shutdown(); }),
        .stop_all_clips = on_movie_library([](media::MovieLibrary& l) { l.stop_all_clips(); }),
        .cancel_provision =
            on_movie_library([](media::MovieLibrary& l) { l.cancel_frameseq_provision(); }),
        .pause_warm = on_movie_library([](media::MovieLibrary& l) { l.pause_warm(); }),
        .resume_warm = on_movie_library([](media::MovieLibrary& l) { l.resume_warm(); }),
    };
}

void PetRoster::for_each_library(const std::function<void(media::ClipLibrary&)>& op,
                                 const char* failure) {
    if (!op) {
        return;
    }
    // The main pet's first, then each further pet's own.
    std::vector<media::ClipLibrary*> libraries;
    for (const auto& pet : pets_) {
        if (media::ClipLibrary* library = pet->library()) {
            (pet->slot() == 0 ? libraries.insert(libraries.begin(), library)
                              : libraries.insert(libraries.end(), library));
        }
    }
    for (media::ClipLibrary* library : libraries) {
        run_isolated(
            [&] { op(*library); },
            [&](const std::string& what) { log::warning(std::string(failure) + "：" + what); });
    }
}

void PetRoster::shutdown_libraries() {
    for (const auto& pet : pets_) {
        shutdown_pet_library(
            options_.library_ops, pet->library(),
            pet->slot() == 0 ? QStringLiteral("主zu") : QStringLiteral("slot-%1").arg(pet->slot()));
    }
}

void PetRoster::cancel_frameseq_provisions() {
    for_each_library(options_.library_ops.cancel_provision, "overlay: 取消帧序列供给线程失败");
}

}  // namespace pet::overlay
