#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "pet/base/data_dir.h"
#include "pet/config/slot_routed_config.h"
#include "pet/profiles/slot_profile_store.h"
#include "tests/profiles/status_printing.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/slot_test_files.h"

namespace pet {
void PrintTo(SaveFailureKind kind, std::ostream* out) {
    *out << kind_text(kind);
}
}  // namespace pet

namespace {

namespace fs = std::filesystem;
using pet::json::Json;
using pet::testing::get_json;
using pet::testing::put_json;
using pet::testing::put_text;

class SlotRoutedConfig : public pet::testing::DataDirTest {
  protected:
    void SetUp() override { fs::create_directories(dir_); }

    std::shared_ptr<pet::Config> plain(const std::string& identity) {
        return std::make_shared<pet::Config>(base_, identity, credentials_);
    }

    // What a settings process opened with --instance <identity> edits.
    std::shared_ptr<pet::SlotRoutedConfig> routed(const std::string& identity) {
        auto view = std::dynamic_pointer_cast<pet::SlotRoutedConfig>(
            pet::route_settings_config(plain(identity)));
        EXPECT_NE(view, nullptr) << identity;
        return view;
    }

    std::int64_t begin_generation(int slot) {
        const pet::ProfileResult begun = pet::begin_slot_generation(dir_, slot);
        EXPECT_TRUE(begun.ok()) << begun.to_text();
        return begun.generation.value_or(-1);
    }

    Json profile(int slot) { return get_json(pet::slot_profile_path(dir_, slot)); }
    Json main_file() { return get_json(dir_ / "config.json"); }

    fs::path base_ = data_.root() / "base";
    fs::path dir_ = base_ / pet::app_folder_name();
    std::shared_ptr<pet::testing::FakeCredentialStore> credentials_ =
        std::make_shared<pet::testing::FakeCredentialStore>();
};

TEST_F(SlotRoutedConfig, StaleGenerationRefusesTheSlotHalfAndKeepsTheEdit) {
    begin_generation(3);
    const auto runtime = routed("slot-3");
    const auto form = runtime->new_form_view();
    const double default_scale = form->get("scale").get<double>();
    begin_generation(3);  // the pet process rebuilds the pet meanwhile

    form->set("scale", 1.0);
    form->set("on_top", false);
    EXPECT_EQ(runtime->get("on_top"), true) << "the form's global edit stays in the form";

    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(form->save());
        const std::optional<pet::SaveFailure> failure = pet::save_failure_of(form);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->kind, pet::SaveFailureKind::StaleGeneration);
        EXPECT_EQ(failure->status, pet::ProfileStatus::StaleGeneration);
        EXPECT_FALSE(failure->slot_written);
        EXPECT_EQ(failure->global_written, attempt == 0);
        EXPECT_EQ(failure->path, pet::slot_profile_path(dir_, 3).string());
    }
    EXPECT_FALSE(profile(3).contains("scale"));
    EXPECT_EQ(main_file()["on_top"], false);
    EXPECT_EQ(form->get("scale"), 1.0) << "the refused edit stays pending";
    EXPECT_EQ(runtime->get("on_top"), false) << "a successful global save refreshes the runtime";
    EXPECT_EQ(runtime->get("scale"), default_scale);

    const auto reopened = runtime->new_form_view();
    reopened->set("scale", 1.25);
    ASSERT_TRUE(reopened->save());
    EXPECT_FALSE(reopened->last_save_failure().has_value());
    EXPECT_EQ(profile(3)["scale"], 1.25);
    EXPECT_EQ(runtime->get("scale"), 1.25);
}

TEST_F(SlotRoutedConfig, PerPetResetUnpinsSoTheSameFormSavesAgain) {
    const auto form = routed("slot-4")->new_form_view();
    form->set("facing", "right");
    ASSERT_TRUE(form->save());
    pet::write_profile_geometry(dir_, 4, Json{{"rx", 0.25}, {"ry", 0.5}});
    begin_generation(4);

    form->set("scale", 2.0);
    ASSERT_FALSE(form->save());
    ASSERT_TRUE(form->reset_to_defaults());
    const Json reset = profile(4);
    EXPECT_FALSE(reset.contains("facing"));
    EXPECT_EQ(reset["rx"], 0.25) << "the position survives a reset";
    EXPECT_EQ(form->get("scale"), *pet::same_source_default("scale"))
        << "a successful reset drops the drafts";

    form->set("scale", 2.0);
    EXPECT_TRUE(form->save());
    EXPECT_EQ(profile(4)["scale"], 2.0);
}

TEST_F(SlotRoutedConfig, UntrustedProfileShowsDefaultsAndSavesOnceRepaired) {
    put_text(pet::slot_profile_path(dir_, 6), "{not json");
    const auto form = routed("slot-6")->new_form_view();
    EXPECT_EQ(form->get("scale"), *pet::same_source_default("scale"));
    EXPECT_FALSE(form->profile_generation().has_value());

    form->set("scale", 1.5);
    form->set("on_top", false);
    EXPECT_FALSE(form->save());
    ASSERT_TRUE(form->last_save_failure().has_value());
    EXPECT_EQ(form->last_save_failure()->kind, pet::SaveFailureKind::ProfileUntrusted);
    EXPECT_TRUE(form->last_save_failure()->global_written);
    EXPECT_EQ(main_file()["on_top"], false);

    put_json(pet::slot_profile_path(dir_, 6), Json{{"version", 4}});
    EXPECT_TRUE(form->save()) << "a failed snapshot never pinned";
    EXPECT_EQ(profile(6)["scale"], 1.5);
    EXPECT_FALSE(form->last_save_failure().has_value());
}

TEST_F(SlotRoutedConfig, ReadsFollowTheirOwnHalf) {
    put_json(pet::slot_profile_path(dir_, 2),
             Json{{"version", 4}, {"scale", 9.0}, {"user_customized", nullptr}});
    const auto main = plain("");
    main->set("scale", 0.3);  // a stray per-pet value in memory must never leak into a pet
    main->set("on_top", false);
    ASSERT_TRUE(main->save());

    const auto view = routed("slot-2");
    EXPECT_EQ(view->get("scale"), 4.0) << "cleaned from the profile";
    EXPECT_EQ(view->get("character"), *pet::same_source_default("character"));
    EXPECT_EQ(view->get("user_customized", "dflt"), "dflt");
    EXPECT_EQ(view->get("on_top"), false);
    view->set("facing", "right");
    const Json data = view->data();
    EXPECT_EQ(data["scale"], 4.0);
    EXPECT_EQ(data["facing"], "right");
    EXPECT_EQ(data["on_top"], false);
}

TEST_F(SlotRoutedConfig, DiscardWithOnlyPerPetEditsReadsNothing) {
    const auto form = routed("slot-1")->new_form_view();
    form->set("facing", "right");
    Json outside = main_file();
    outside["on_top"] = false;  // another writer, after the form loaded
    put_json(dir_ / "config.json", outside);

    EXPECT_EQ(form->discard_unsaved_drafts(), std::make_pair(true, std::string()));
    EXPECT_EQ(form->get("on_top"), true) << "the main configuration was not re-read";
    EXPECT_EQ(form->get("facing"), *pet::same_source_default("facing"));
    EXPECT_TRUE(form->save()) << "nothing left to write";
}

TEST_F(SlotRoutedConfig, SavedGeometryShowsDespitePendingEdits) {
    const auto view = routed("slot-7");
    view->set("facing", "right");
    ASSERT_TRUE(
        view->save_geometry(Json{{"scale", 1.75}, {"rx", 0.1}}, view->profile_generation()));
    EXPECT_EQ(view->get("scale"), 1.75);
    EXPECT_EQ(view->get("facing"), "right");
}

TEST_F(SlotRoutedConfig, FormViewCarriesKeysHeldOnlyInMemory) {
    credentials_->is_available = false;
    const auto runtime = routed("slot-1");
    Json chat = runtime->main_config()->get("chat");
    chat["providers"]["extra"] = Json{{"name", "备用"}, {"api_key", "sk-memory"}};
    runtime->main_config()->set("chat", chat);

    const auto form = runtime->new_form_view();
    const Json carried = form->main_config()->get("chat")["providers"]["extra"];
    EXPECT_EQ(carried.value("api_key", ""), "sk-memory");
    EXPECT_EQ(carried.value("name", ""), "备用");
    EXPECT_NE(form->main_config(), runtime->main_config());
}

TEST_F(SlotRoutedConfig, RoutingTable) {
    const auto five = routed("slot-5");
    EXPECT_EQ(five->slot(), 5);
    EXPECT_EQ(pet::route_settings_config(five), five) << "routing twice changes nothing";
    EXPECT_EQ(pet::global_config_of(five), five->main_config());
    EXPECT_EQ(five->main_config()->instance_id(), "");

    const auto main = plain("");
    main->set("on_top", false);
    ASSERT_TRUE(main->save());
    const auto zero = routed(" ");
    EXPECT_EQ(zero->slot(), 0);
    EXPECT_EQ(zero->instance_id(), "slot-0");
    EXPECT_TRUE(fs::exists(pet::slot_profile_path(dir_, 0)));

    // Identities that name no slot in range stay unrouted and are reported;
    // none of them may reach a profile path.
    for (const std::string identity :
         {"hello", "slot-129", "slot-999", "slot-05", "slot--1", "slot-99999999999999999999"}) {
        pet::testing::CapturedLog log;
        const auto config = plain(identity);
        EXPECT_EQ(pet::route_settings_config(config), config) << identity;
        EXPECT_EQ(log.count_containing("不分流"), 1) << identity;
        EXPECT_FALSE(pet::save_failure_of(config).has_value());
    }
    EXPECT_EQ(pet::route_settings_config(nullptr), nullptr);
}

TEST_F(SlotRoutedConfig, CorruptSlotZeroTargetLeavesTheMainSessionUnrouted) {
    put_json(dir_ / "config.json", Json{{"version", 4}, {"scale", 1.5}});
    put_text(pet::slot_profile_path(dir_, 0), "{broken");
    pet::testing::CapturedLog log;
    const auto config = plain("");
    EXPECT_EQ(pet::route_settings_config(config), config);
    EXPECT_EQ(log.count_containing("slot0 迁移不可信"), 1);
}

TEST(SlotRouting, MainIdentityIsDecidedBySlotNumber) {
    struct Case {
        std::optional<std::string> identity;
        bool main;
    };
    for (const Case& c : {Case{std::nullopt, true}, Case{"", true}, Case{"slot-0", true},
                          Case{" slot-0 ", true}, Case{"slot-3", false}, Case{"hello", false}}) {
        EXPECT_EQ(pet::is_main_identity(c.identity), c.main) << c.identity.value_or("<absent>");
    }
}

TEST(SlotRouting, StatusesMapToFailureKinds) {
    using pet::ProfileStatus;
    using pet::SaveFailureKind;
    EXPECT_EQ(pet::classify_slot_status(ProfileStatus::StaleGeneration),
              SaveFailureKind::StaleGeneration);
    for (ProfileStatus untrusted :
         {ProfileStatus::BackupInvalid, ProfileStatus::RefusedCorrupt,
          ProfileStatus::RefusedLegacyV1, ProfileStatus::RefusedUnsupportedVersion,
          ProfileStatus::Corrupt}) {
        EXPECT_EQ(pet::classify_slot_status(untrusted), SaveFailureKind::ProfileUntrusted)
            << pet::status_text(untrusted);
    }
    for (ProfileStatus other : {ProfileStatus::LockTimeout, ProfileStatus::LockUnavailable,
                                ProfileStatus::ResetPending, ProfileStatus::WriteFailed}) {
        EXPECT_EQ(pet::classify_slot_status(other), SaveFailureKind::Disk)
            << pet::status_text(other);
    }
    // The words at the edge.
    EXPECT_EQ(pet::kind_text(SaveFailureKind::ProfileUntrusted), "profile-untrusted");
    pet::SaveFailure failure;
    EXPECT_EQ(failure.status_text(), "main-config");
    failure.status = ProfileStatus::LockTimeout;
    EXPECT_EQ(failure.status_text(), "lock-timeout");
}

}  // namespace
