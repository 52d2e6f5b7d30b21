// The pets of this run: each mounted from its slot profile with a library
// of its own, in mount order (slot 0 first); the user's spawn into the
// smallest free slot and the closing of one pet or of all spawned ones;
// the active set written back after each; and the generation token each
// pet's geometry writes carry. What its pets' libraries are asked at quit,
// stop, lock and session end runs here too. GUI thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pet/overlay/mounted_pet.h"
#include "pet/overlay/overlay_shell_options.h"

namespace pet::media {
class ClipLibrary;
}  // namespace pet::media

namespace pet::overlay {

class PetStage;
class ScreenTopology;

// What the roster tells as pets come and go; the shell wires these to
// geometry persistence.
struct RosterHooks {
    // The pet stands in its window; `first_screen` is the screen its first
    // geometry save names, `placed` whether its profile gave it its place.
    std::function<void(MountedPet& pet, std::optional<QString> first_screen, bool placed)> mounted;
    // The pet is about to leave its window for good.
    std::function<void(MountedPet& pet)> leaving;
    // The pet of the slot is gone.
    std::function<void(int slot)> left;
    // A spawn filled the slot.
    std::function<void(int slot)> spawned;
    // Whether clips are paused now (a locked session): a new pet starts so.
    std::function<bool()> clips_paused;
};

class PetRoster {
  public:
    // Mounts nothing yet; the options, the topology and the stage its pets
    // act on must outlive the roster.
    PetRoster(const OverlayShellOptions& options, ScreenTopology& topology, PetStage& stage,
              RosterHooks hooks);
    ~PetRoster();
    PetRoster(const PetRoster&) = delete;
    PetRoster& operator=(const PetRoster&) = delete;

    // The remembered pets, slot 0 first: its failure to mount propagates,
    // another slot's is logged and skipped.
    void mount_remembered();

    // Every mounted pet, in mount order (slot 0 first).
    const std::vector<std::unique_ptr<MountedPet>>& pets() const { return pets_; }
    // The pet a sprite belongs to; null for a sprite of no mounted pet.
    MountedPet* pet_of(const sprite::PetSprite* sprite) const;
    MountedPet* pet_for_slot(int slot) const;
    // Every mounted sprite, in mount order (slot 0 first).
    std::vector<sprite::PetSprite*> all_sprites() const;
    std::optional<int> slot_of(const sprite::PetSprite* sprite) const;
    media::ClipLibrary* library_of(const sprite::PetSprite* sprite) const;
    // Whether the slot's character fell back to the built-in one.
    bool fell_back(int slot) const;
    // Why nothing could be mounted; empty while a pet is mounted.
    QString no_pets_reason() const;
    // Logs why nothing is mounted and returns it; nothing while a pet is.
    std::optional<QString> log_no_pets() const;
    sprite::PetSprite* main_sprite() const;
    sprite::PetSprite* sprite_for_slot(int slot) const;
    // The slots of this run, ascending: what the active set is written from.
    std::vector<int> active_slots() const;
    std::optional<std::int64_t> generation_token(const sprite::PetSprite* sprite) const;
    // The stored screen the pet waits for; empty when it stands on its own.
    QString awaiting_screen(const sprite::PetSprite* sprite) const;
    void stop_awaiting(const sprite::PetSprite* sprite);

    // The user's spawn: the smallest inactive slot, its profile restored or
    // seeded from slot 0. Shows its own failures; the slot, or nothing.
    std::optional<int> spawn_pet();
    // Closes one pet (the main pet when null); false for an unknown sprite.
    bool exit_pet(sprite::PetSprite* sprite = nullptr);
    void clear_spawned_pets();

    // The character the pet wears now; empty for an unknown sprite.
    std::string character_of(const sprite::PetSprite* sprite) const;

    // --- the pets' libraries (pet_roster_libraries.cpp) ---------------------
    // The main pet's library first, then each further pet's; a failing one
    // is logged with `failure` and the rest still run.
    void for_each_library(const std::function<void(media::ClipLibrary&)>& op, const char* failure);
    void shutdown_libraries();
    void cancel_frameseq_provisions();

  private:
    void build_slot(int slot);
    void remove_pet(std::size_t index);
    bool persist_active_slots();
    void notify_spawn_failed(int slot, const QString& error);
    bool show_notice(const QString& text, int duration_ms);

    const OverlayShellOptions& options_;
    ScreenTopology& topology_;
    PetStage& stage_;
    RosterHooks hooks_;
    std::vector<int> remembered_active_;
    std::vector<std::unique_ptr<MountedPet>> pets_;
};

}  // namespace pet::overlay
