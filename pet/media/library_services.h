// What the media library asks of the background warming and of the
// frame-sequence provisioning that drive it. Until those are built, the
// library runs with NoLibraryServices, which warms and provisions nothing.
#pragma once

namespace pet::media {

class MovieLibrary;

class LibraryServices {
  public:
    virtual ~LibraryServices() = default;

    // Frees the decoded frames that idle clips still hold; called before
    // every new clip is created.
    virtual void release_idle_frames(MovieLibrary& library) = 0;
    virtual void schedule_high_priority_warm(MovieLibrary& library) = 0;
    virtual void schedule_low_priority_warm(MovieLibrary& library) = 0;
    // Converts what has no frame sequence yet, and rescans once done.
    virtual void maybe_provision_frameseq(MovieLibrary& library) = 0;
    // The library is going: its warm-owner token passes to a sibling.
    virtual void library_leaving(MovieLibrary& library) = 0;
};

class NoLibraryServices final : public LibraryServices {
  public:
    void release_idle_frames(MovieLibrary&) override {}
    void schedule_high_priority_warm(MovieLibrary&) override {}
    void schedule_low_priority_warm(MovieLibrary&) override {}
    void maybe_provision_frameseq(MovieLibrary&) override {}
    void library_leaving(MovieLibrary&) override {}
};

}  // namespace pet::media
