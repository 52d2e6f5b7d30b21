#include "pet/settings/settings_row_catalogue.h"

#include <algorithm>
#include <cmath>

#include "pet/base/pet_scale.h"
#include "pet/bubble/bubble_styles.h"
#include "pet/config_schema/config_keys.h"

namespace pet::settings {

using pet::json::Json;

namespace {

const QString CROSS_SCREEN_HINT = QStringLiteral(
    "开启后，桌宠可以被直接拖到任意一块显示器上；默认关闭，重启后生效。有多块屏且任一块屏的缩放不是"
    " "
    "100% 时，每块屏各自有一张合成窗，桌宠按它所在那块屏的缩放呈现；多块屏的缩放全是 100% "
    "时，仍是一张合成窗铺满整个桌面。关闭时所有桌宠只留在启动时那块屏，拖不过去；各宠原来记着的屏与"
    "位置"
    "不会被清掉，重新开启后仍回到各自那块屏的原位置。（影响所有桌宠）");

RowSpec base(const char* key, const char* label, const char* hint, RowControl control,
             const char* attribute, const char* stored) {
    RowSpec spec;
    spec.key = QString::fromUtf8(key);
    spec.label = QString::fromUtf8(label);
    spec.hint = QString::fromUtf8(hint);
    spec.control = control;
    spec.attribute = QString::fromUtf8(attribute);
    spec.stored_key = stored;
    return spec;
}

RowSpec toggle(const char* key, const char* label, const char* hint, const char* attribute,
               const char* stored) {
    return base(key, label, hint, RowControl::Toggle, attribute, stored);
}

// The range comes from the key's row; `within` gives one to a setting
// whose row has none (a record's field, or a value its owner checks).
RowSpec spin(const char* key, const char* label, const char* hint, const char* attribute,
             const char* stored, double step, int decimals, const char* suffix) {
    RowSpec spec = base(
        key, label, hint,
        decimals > 0 || step != std::floor(step) ? RowControl::DoubleSpin : RowControl::IntSpin,
        attribute, stored);
    spec.step = step;
    spec.decimals = decimals;
    spec.suffix = QString::fromUtf8(suffix);
    return spec;
}

RowSpec within(RowSpec spec, double minimum, double maximum) {
    spec.minimum = minimum;
    spec.maximum = maximum;
    spec.own_range = true;
    return spec;
}

RowSpec select(const char* key, const char* label, const char* hint, const char* attribute,
               const char* stored, int width, std::vector<RowChoice> choices) {
    RowSpec spec = base(key, label, hint, RowControl::Select, attribute, stored);
    spec.width = width;
    spec.choices = std::move(choices);
    return spec;
}

RowSpec in_record(RowSpec spec, const char* record) {
    spec.record = record;
    return spec;
}

RowSpec present(RowSpec spec, RowPresence presence, const char* feature = "") {
    spec.presence = presence;
    spec.feature = feature;
    return spec;
}

RowSpec stacked(RowSpec spec) {
    spec.stacked = true;
    return spec;
}

RowSpec percent(RowSpec spec) {
    spec.percent_of_fraction = true;
    return spec;
}

RowSpec decimal(RowSpec spec) {
    spec.control = RowControl::DoubleSpin;
    return spec;
}

RowSpec line_edit(const char* key, const char* label, const char* hint, const char* attribute,
                  const char* stored, const char* placeholder = "", int width = 0) {
    RowSpec spec = base(key, label, hint, RowControl::LineEdit, attribute, stored);
    spec.placeholder = QString::fromUtf8(placeholder);
    spec.width = width;
    return spec;
}

RowSpec colour(const char* key, const char* label, const char* hint, const char* attribute,
               const char* stored) {
    return in_record(base(key, label, hint, RowControl::Color, attribute, stored),
                     "context_menu_appearance");
}

// The key's row in the table gives what a row must not restate: the
// default (of the record's field when the key holds a record), the range
// of a number and whether the setting is each pet's own. A row names a key
// the table has, or none at all (a button).
RowSpec from_key_table(RowSpec spec) {
    const std::string name = spec.record.empty() ? spec.stored_key : spec.record;
    if (name.empty()) {
        return spec;
    }
    const pet::config::ConfigKey* key = pet::config::find_config_key(name);
    Q_ASSERT_X(key, "settings row", "the row names a key the table lacks");
    if (!key) {
        return spec;
    }
    if (spec.default_value.is_null()) {
        if (spec.record.empty()) {
            spec.default_value = key->default_value;
        } else if (key->default_value.is_object() && key->default_value.contains(spec.stored_key)) {
            spec.default_value = key->default_value.at(spec.stored_key);
        }
    }
    const bool ranged = spec.record.empty() && (key->rule == pet::config::ValueRule::Number ||
                                                key->rule == pet::config::ValueRule::Integer);
    if (ranged && !spec.own_range) {
        const double factor = spec.percent_of_fraction ? 100.0 : 1.0;
        spec.minimum = key->minimum * factor;
        spec.maximum = key->maximum * factor;
    }
    spec.scope = key->scope == pet::config::KeyScope::Pet ? "pet" : "all";
    return spec;
}

std::vector<RowSpec> from_key_table(std::vector<RowSpec> rows) {
    for (RowSpec& spec : rows) {
        spec = from_key_table(std::move(spec));
    }
    return rows;
}

std::vector<RowChoice> px_choices(std::initializer_list<int> values) {
    std::vector<RowChoice> out;
    for (const int v : values) {
        out.push_back({QString::number(v) + " px", v});
    }
    return out;
}

}  // namespace

RowContext linux_row_context(bool include_ai, bool chat_module,
                             std::vector<std::string> active_features) {
    return RowContext{false, false, include_ai, chat_module, std::move(active_features)};
}

bool row_present(const RowSpec& spec, const RowContext& context) {
    switch (spec.presence) {
        case RowPresence::Always:
            return true;
        case RowPresence::WindowsOnly:
            return context.windows &&
                   (spec.feature.empty() ||
                    std::find(context.active_features.begin(), context.active_features.end(),
                              spec.feature) != context.active_features.end());
        case RowPresence::MacOnly:
            return context.mac;
        case RowPresence::WithAi:
            return context.include_ai;
        case RowPresence::WithChatModule:
            return context.chat_module &&
                   std::find(context.active_features.begin(), context.active_features.end(),
                             "chat") != context.active_features.end();
        case RowPresence::Feature:
            return std::find(context.active_features.begin(), context.active_features.end(),
                             spec.feature) != context.active_features.end();
    }
    return false;
}

std::vector<RowChoice> size_choices() {
    std::vector<RowChoice> out;
    for (const double step : PET_SCALE_STEPS) {
        out.push_back({QString::fromStdString(pet_scale_label(step)), step});
    }
    return out;
}

std::vector<RowChoice> choices_with_stored(std::vector<RowChoice> choices, const Json& stored,
                                           QString (*numeric_text)(double)) {
    if (stored.is_null()) {
        return choices;
    }
    const auto same = [&](const Json& value) {
        if (value.is_number() && stored.is_number()) {
            return std::abs(value.get<double>() - stored.get<double>()) <= 0.001;
        }
        return value == stored;
    };
    if (std::any_of(choices.begin(), choices.end(),
                    [&](const RowChoice& c) { return same(c.value); })) {
        return choices;
    }
    if (stored.is_number()) {
        const double number = stored.get<double>();
        if (!std::isfinite(number)) {
            return choices;
        }
        const QString text = numeric_text ? numeric_text(number) : QString::number(number);
        const bool numeric = std::all_of(choices.begin(), choices.end(),
                                         [](const RowChoice& c) { return c.value.is_number(); });
        auto at = choices.end();
        if (numeric) {
            at = std::find_if(choices.begin(), choices.end(),
                              [&](const RowChoice& c) { return c.value.get<double>() > number; });
        }
        choices.insert(at, RowChoice{text, stored});
        return choices;
    }
    if (stored.is_string() && !stored.get<std::string>().empty()) {
        choices.push_back({QString::fromStdString(stored.get<std::string>()), stored});
    }
    return choices;
}

const std::vector<RowSpec>& launch_rows() {
    static const std::vector<RowSpec> rows = [] {
        std::vector<RowSpec> r;
        // The switch shows the login entry itself; the key gives its default.
        RowSpec autostart = toggle("autostart", "开机自启", "登录系统后自动启动桌宠。",
                                   "autostart_check", "autostart_wanted");
        autostart.reads_stored = false;
        r.push_back(autostart);
        r.push_back(toggle(
            "harness_autostart", "随桌宠启动 kyv 服务",
            "桌宠启动后自动拉起下面「自启目标」：kyv web "
            "时在后台静默起服务（不开浏览器、不弹窗口），"
            "桌面端界面时直接打开桌面端应用。本项要同时开着 KYV 联动才会自启——联动关着时 kyv web "
            "没有消费者，拉起只是白占一个进程。关闭本项后不再自动拉起；已经跑起来的 kyv web "
            "不因此退出，例外是刚在拉起探测期间关掉本项——那一次刚拉起的实例会被立刻收掉。稳态下要等"
            "桌宠退出"
            "或关闭 KYV "
            "联动时才收口。桌面端是你自己的应用，桌宠退出或关闭本项都不会结束它。此设置影响所有桌宠"
            "。",
            "harness_autostart_check", "harness_autostart"));
        r.push_back(select("harness_launch_target", "自启目标",
                           "「自动」和「仅 kyv 服务」都会只拉起 kyv "
                           "后台服务（不打开界面）；本平台暂不支持自动拉起桌面端（本版本仅 "
                           "Windows），「桌面端界面」置灰，想在自启时进界面只能显式选「kyv web "
                           "界面」。右键菜单的手动启动不受此设置影响。此设置影响所有桌宠。",
                           "harness_launch_target_select", "harness_launch_target", 190,
                           {{"自动（仅服务，不开界面）", "auto"},
                            {"仅 kyv 服务（不开界面）", "service"},
                            {"kyv web 界面", "web"},
                            {"桌面端界面", "desktop"}}));
        r.push_back(present(toggle("dock_icon", "显示 Dock 图标",
                                   "在 macOS Dock 中显示桌宠应用；关闭后仍可通过桌宠和托盘操作。",
                                   "dock_icon_check", "show_dock_icon"),
                            RowPresence::MacOnly));
        r.push_back(toggle("on_top", "窗口置顶", "始终将桌宠保持在其他窗口上方。", "on_top_check",
                           "on_top"));
        r.push_back(present(
            toggle("auto_hide_fullscreen", "全屏时自动隐藏", "全屏游戏或视频期间自动隐藏桌宠。",
                   "auto_hide_fullscreen_check", "auto_hide_fullscreen"),
            RowPresence::WindowsOnly));
        r.push_back(
            present(toggle("cursor_hidden_passthrough", "光标隐藏时自动穿透",
                           "Windows "
                           "光标隐藏后，桌宠自动穿透点击；光标出现立即恢复。适用于游戏，也可能影响"
                           "自动隐藏光标的视频播放器。",
                           "cursor_hidden_passthrough_check", "cursor_hidden_passthrough"),
                    RowPresence::WindowsOnly));
        r.push_back(
            present(toggle("stream_capture", "直播捕获兼容",
                           "让 OBS 等工具能够枚举并捕获桌宠窗口；OBS 捕获方式请选 Windows 10（1903 "
                           "及以上），BitBlt 会是黑屏。",
                           "stream_capture_check", "stream_capture_mode"),
                    RowPresence::WindowsOnly, "stream_capture"));
        RowSpec cross =
            toggle("cross_screen", "允许桌宠跨屏", "", "cross_screen_check", "allow_cross_screen");
        cross.hint = CROSS_SCREEN_HINT;
        r.push_back(present(cross, RowPresence::Feature, "cross_screen"));
        r.push_back(present(
            within(spin("balance_refresh", "余额自动刷新", "设置后台刷新间隔；0 分钟表示关闭。",
                        "balance_refresh_spin", "balance_refresh_minutes", 1, 0, " 分钟"),
                   0, 1440),
            RowPresence::WithAi));
        r.push_back(present(select("balance_tier_mode", "高峰 / 空闲时段提示",
                                   "选择 DeepSeek 高峰/空闲提示的显示风格。",
                                   "balance_tier_mode_select", "balance_tier_labels_mode", 180,
                                   {{"空闲 / 高峰（默认）", "default"},
                                    {"沙鸥谷 / 沙鸥峰", "quellan"},
                                    {"自定义", "custom"}}),
                            RowPresence::WithAi));
        r.push_back(present(
            stacked(line_edit("balance_tier_peak", "高峰自定义文本",
                              "仅“自定义”模式生效；留空回退默认“高峰”。", "balance_tier_peak_edit",
                              "balance_tier_label_peak", "高峰文本，例如：沙鸥峰")),
            RowPresence::WithAi));
        r.push_back(present(
            stacked(line_edit("balance_tier_idle", "空闲自定义文本",
                              "仅“自定义”模式生效；留空回退默认“空闲”。", "balance_tier_idle_edit",
                              "balance_tier_label_idle", "空闲文本，例如：沙鸥谷")),
            RowPresence::WithAi));
        r.push_back(present(toggle("balance_tier_color", "峰谷提示颜色",
                                   "开启后高峰显示红色、低谷显示绿色；关闭则使用普通气泡文字颜色。",
                                   "balance_tier_color_check", "balance_tier_color_enabled"),
                            RowPresence::WithAi));
        return from_key_table(std::move(r));
    }();
    return rows;
}

const std::vector<RowSpec>& island_rows() {
    static const std::vector<RowSpec> rows = [] {
        const char* rec = "dynamic_island";
        std::vector<RowSpec> r;
        r.push_back(in_record(
            toggle("dynamic_island_enabled", "启用灵动岛", "显示独立胶囊小窗；桌宠隐藏后仍可常驻。",
                   "island_enabled_check", "enabled"),
            rec));
        r.push_back(in_record(toggle("dynamic_island_icon", "显示图标", "在胶囊左侧显示角色图标。",
                                     "island_icon_check", "show_icon"),
                              rec));
        r.push_back(in_record(toggle("dynamic_island_name", "显示名称", "显示当前角色名称。",
                                     "island_name_check", "show_name"),
                              rec));
        r.push_back(in_record(
            toggle("dynamic_island_info", "显示中间信息栏", "显示时间/余额/自定义短文本等信息。",
                   "island_info_check", "show_info"),
            rec));
        r.push_back(in_record(toggle("dynamic_island_status", "显示状态灯", "显示右侧状态圆点。",
                                     "island_status_check", "show_status"),
                              rec));
        r.push_back(in_record(select("dynamic_island_info_mode", "信息栏显示什么",
                                     "选择信息栏显示的内容；自定义文本在下方填写。",
                                     "island_info_mode_select", "info_mode", 160,
                                     {{"当前时间", "time"},
                                      {"余额峰谷", "balance_tier"},
                                      {"余额数值", "balance"},
                                      {"自定义短文本", "custom"}}),
                              rec));
        r.push_back(
            in_record(select("dynamic_island_style", "背景风格",
                             "黑色 / 白色 / "
                             "苹果式玻璃质感；配合下方不透明度可调出半透明质感（纯自绘，低占用）。",
                             "island_style_select", "style", 160,
                             {{"黑色", "dark"}, {"白色", "light"}, {"玻璃质感", "glass"}}),
                      rec));
        r.push_back(
            in_record(within(spin("dynamic_island_opacity", "背景不透明度",
                                  "越低越透（0.4~1.0）；配合深色底在低占用下做出半透明质感。",
                                  "island_opacity_spin", "opacity", 0.05, 2, ""),
                             0.4, 1.0),
                      rec));
        r.push_back(in_record(
            select("dynamic_island_accent", "主题色", "图标底圈、事件闪光、停靠描边共用的点缀色。",
                   "island_accent_select", "accent", 160,
                   {{"海洋蓝", "blue"},
                    {"草绿", "green"},
                    {"葡萄紫", "purple"},
                    {"樱花粉", "pink"},
                    {"落日橙", "orange"}}),
            rec));
        r.push_back(
            in_record(select("dynamic_island_icon_value", "图标",
                             "默认显示鱼本体头像；可选 emoji 图标，首次绘制会多占约 30MB 内存。",
                             "island_icon_select", "icon", 160,
                             {{"鱼本体头像（推荐）", "auto"},
                              {"鲸鱼", "🐳"},
                              {"小鱼", "🐟"},
                              {"章鱼", "🐙"},
                              {"海豹", "🦭"},
                              {"企鹅", "🐧"},
                              {"小猫", "🐱"},
                              {"小狗", "🐶"},
                              {"星星", "🌟"},
                              {"闪电", "⚡"},
                              {"爱心", "❤️"}}),
                      rec));
        r.push_back(in_record(stacked(line_edit("dynamic_island_custom_text", "自定义短文本",
                                                "信息栏选择“自定义短文本”时显示的内容。",
                                                "island_custom_text_edit", "custom_text", "", 220)),
                              rec));
        r.push_back(
            in_record(select("dynamic_island_click_action", "单击行为",
                             "单击胶囊：展开快捷卡片（余额/最近消息/快捷按钮）或直接切换桌宠显隐。",
                             "island_click_action_select", "click_action", 160,
                             {{"展开快捷卡片", "expand"}, {"切换桌宠显隐", "toggle_pet"}}),
                      rec));
        r.push_back(
            present(in_record(toggle("dynamic_island_hidden_chat", "隐藏时对话气泡",
                                     "桌宠隐藏后岛变成对话入口：单击灵动岛弹出对话气泡，AI "
                                     "回复到达时也会在岛上弹出预览（不抢焦点，超时自动收回）。",
                                     "island_hidden_chat_check", "hidden_chat"),
                              rec),
                    RowPresence::WithChatModule));
        r.push_back(in_record(toggle("dynamic_island_event_effects", "事件动效",
                                     "AI 回复到达、余额刷新、峰谷切换时果冻弹跳提示；kyv "
                                     "工作时状态灯变蓝。静止时零额外开销。",
                                     "island_event_effects_check", "event_effects"),
                              rec));
        r.push_back(in_record(
            toggle("dynamic_island_edge_dock", "靠边半隐藏",
                   "拖到屏幕任意边缘（上下左右）收成细条，鼠标靠近自动滑出；顶部被占时可停靠侧边。",
                   "island_edge_dock_check", "edge_dock"),
            rec));
        r.push_back(in_record(
            toggle("dynamic_island_collision", "果冻墙（参与碰撞）",
                   "岛注册为静态碰撞体：zu被甩到岛上会弹开，岛原地果冻摆动。岛的位置不会被撞动。",
                   "island_collision_check", "collision_enabled"),
            rec));
        return from_key_table(std::move(r));
    }();
    return rows;
}

QString idle_low_fps_hint(bool overlay_topology) {
    // The shared overlay window already lowers its rate when idle, so there
    // the switch only stops the warming; a window per pet halves its rate.
    return overlay_topology ? QStringLiteral(
                                  "开启后停止后台动画预热（降低待机占用，首次切换动画可能略慢）。动"
                                  "画帧率不受影响：闲置时的系统降载自动进行，与本开关无关。")
                            : QStringLiteral(
                                  "一段时间不操作桌宠时，动画按半帧率呈现（24fps 素材 → 12fps "
                                  "效果）并停止后台动画预热，任何交互立即恢复全帧率。");
}

const std::vector<RowSpec>& behaviour_rows() {
    static const std::vector<RowSpec> rows = [] {
        std::vector<RowSpec> r;
        std::vector<RowChoice> speeds;
        for (const double s : {0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0}) {
            speeds.push_back({QString::number(s) + "x", s});
        }
        r.push_back(select("playback_speed", "播放速率", "控制这只桌宠动画的播放速度。",
                           "speed_select", "playback_speed", 112, speeds));
        r.push_back(spin("animation_gap", "动作等待间隔",
                         "非待机动作之间的休息时间；0 秒表示连续播放。", "gap_spin",
                         "animation_gap_seconds", 0.5, 1, " 秒"));
        RowSpec idle =
            toggle("idle_low_fps", "省电模式", "", "idle_low_fps_check", "idle_low_fps_enabled");
        idle.hint = idle_low_fps_hint(true);
        r.push_back(idle);
        r.push_back(toggle("no_move", "不移动", "暂停桌宠在桌面上的自动移动。", "no_move_check",
                           "no_move"));
        r.push_back(toggle("music_sing", "音乐自动唱歌", "检测到后台播放音乐时，自动播放唱歌动画。",
                           "music_sing_check", "music_sing_enabled"));
        r.push_back(toggle("music_lyric", "显示歌词",
                           "在气泡里显示当前播放歌曲的歌词。仅 Windows "
                           "可用；需要播放器支持系统媒体控制（酷狗音乐需在其 设置 → "
                           "常规设置 → 播放 "
                           "里开启「支持系统播放控件」）。歌词识别不依赖「音乐关联」里的路径——那里"
                           "只影响右键「打开播放器」菜单。"
                           "网易云音乐不上报播放进度，歌词按开始时间估算——快进或从中途开始播放后，"
                           "用右键菜单「音乐 → 歌词对齐」校正。",
                           "music_lyric_check", "music_lyric_enabled"));
        r.push_back(spin("music_lyric_lead", "歌词提前量",
                         "歌词相对音频的时间偏移。正值让歌词抢先显示，负值让它延后；唱得比音乐早一"
                         "点通常更自然。",
                         "music_lyric_lead_spin", "music_lyric_lead_seconds", 0.1, 1, " 秒"));
        r.push_back(toggle("drag_physics", "拖动物理", "启用拖拽惯性、重力和边缘反弹。",
                           "drag_physics_check", "drag_physics"));
        r.push_back(toggle("drop_gravity", "静止放手下落",
                           "松开鼠标时如果宠物几乎没移动，它不再停在半空，而是自然落下、落地静止；"
                           "贴地松手不会弹起。"
                           "与「拖动物理」无关：关掉拖动物理后甩出惯性依然不生效。",
                           "drop_gravity_check", "drop_gravity"));
        r.push_back(select(
            "throw_strength", "甩出力度", "控制桌宠被甩出或弹射发射时的最大速度限制。",
            "throw_strength_select", "throw_strength", 132,
            {{"轻柔", "gentle"}, {"标准", "standard"}, {"强力", "strong"}, {"疯狂", "crazy"}}));
        r.push_back(toggle("slingshot_enabled", "弹弓弹射",
                           "拖拽桌宠时点击右键进入蓄力瞄准，松开左键弹射飞出（Esc或右键取消）。",
                           "slingshot_check", "slingshot_enabled"));
        r.push_back(toggle("lock_position", "锁定位置",
                           "桌宠固定不动，无法拖动（点击互动仍有效）。", "lock_position_check",
                           "lock_position"));
        r.push_back(toggle("shift_drag", "SHIFT+左键拖动",
                           "开启后必须按住 SHIFT 再左键才能拖动桌宠。", "shift_drag_check",
                           "shift_drag"));
        r.push_back(toggle(
            "edge_probe", "边缘探头",
            "拖到屏幕左/右边缘后自动以 45° 探头姿态窥视；点击真实角色会拉直约 5 秒后自动退回。",
            "edge_probe_check", "edge_probe_enabled"));
        r.push_back(toggle("spawn_inherit_size", "生小zu继承大小",
                           "开启后生成的小zu与主zu大小一致；关闭后使用下方为小zu单独选择的大小。",
                           "spawn_inherit_size_check", "spawn_inherit_size"));
        r.push_back(stacked(select("spawn_scale", "小zu大小",
                                   "关闭“继承大小”时，新生成小zu使用的桌面尺寸。",
                                   "spawn_scale_combo", "spawn_scale", 132, size_choices())));
        RowSpec clear;
        clear.key = "clear_spawned_pets";
        clear.label = "一键退出子zu";
        clear.hint =
            "关闭所有已生成的小zu。它们的档案、设置、会话与待办数据全部保留，随时可以再生成。";
        clear.control = RowControl::Button;
        clear.attribute = "clear_spawned_pets_btn";
        clear.placeholder = "一键退出…";
        r.push_back(clear);
        r.push_back(toggle("collision_enabled", "碰撞开关",
                           "多开桌宠之间发生碰撞物理互动。开启鼠标穿透的桌宠仍会参与碰撞，锁定位置"
                           "的桌宠作为固定障碍。",
                           "collision_enabled_check", "collision_enabled"));
        r.push_back(spin("collision_restitution", "撞后弹力",
                         "碰撞反弹的能量保留程度（0~1.00，默认 0.82）。",
                         "collision_restitution_spin", "collision_restitution", 0.05, 2, ""));
        r.push_back(spin("collision_friction", "摩擦系数",
                         "擦边碰撞时的切向摩擦阻力（0~0.30，默认 0.08）。",
                         "collision_friction_spin", "collision_friction", 0.01, 2, ""));
        r.push_back(spin("collision_mass_scale", "体重倍率",
                         "桌宠的基础质量加权倍率（0.5~2.0，默认 1.0）。",
                         "collision_mass_scale_spin", "collision_mass_scale", 0.1, 2, ""));
        r.push_back(
            decimal(spin("collision_impulse_cap", "最大撞击力度",
                         "单次碰撞能施加的最大冲量上限（1000~12000，默认 9000）。",
                         "collision_impulse_cap_spin", "collision_impulse_cap", 500, 0, "")));
        r.push_back(toggle("collision_sound_enabled", "碰撞音效", "碰撞时播放音效反馈。",
                           "collision_sound_check", "collision_sound_enabled"));
        r.push_back(
            percent(spin("collision_sound_volume", "碰撞音量", "调整碰撞音效播放音量。",
                         "collision_sound_volume_spin", "collision_sound_volume", 1, 0, " %")));
        return from_key_table(std::move(r));
    }();
    return rows;
}

const std::vector<RowSpec>& agent_sound_rows() {
    static const std::vector<RowSpec> rows = [] {
        const char* rec = "agent_link";
        std::vector<RowSpec> r;
        r.push_back(in_record(toggle("agent_sound_enabled", "AI 编程助手提示音",
                                     "当 Agent 开始工作、任务完成或发生错误时播放提示音。",
                                     "agent_sound_check", "sound_enabled"),
                              rec));
        struct Event {
            const char* key;
            const char* label;
            const char* hint;
            const char* name;
        };
        for (const Event& e :
             {Event{"agent_sound_start", "开始工作提示音", "Agent 进入工作状态时播放。", "start"},
              Event{"agent_sound_done", "任务完成提示音", "Agent 完成任务时播放。", "done"},
              Event{"agent_sound_error", "发生错误提示音", "Agent 出现错误异常时播放。",
                    "error"}}) {
            RowSpec spec;
            spec.key = e.key;
            spec.label = QString::fromUtf8(e.label);
            spec.hint = QString::fromUtf8(e.hint);
            spec.control = RowControl::FilePath;
            spec.attribute = QString::fromUtf8(e.key) + "_picker";
            spec.stored_key = std::string("sound_") + e.name + "_path";
            spec.record = rec;
            spec.stacked = true;
            r.push_back(spec);
        }
        r.push_back(in_record(
            percent(within(spin("agent_sound_volume", "音效音量", "调整 Agent 提示音音量。",
                                "agent_sound_volume_spin", "sound_volume", 1, 0, " %"),
                           0, 100)),
            rec));
        r.push_back(in_record(
            within(spin("agent_sound_cooldown", "冷却时间",
                        "防止短时间内频繁触发音效；0 表示无时间冷却（仍单次去重）。",
                        "agent_sound_cooldown_spin", "sound_cooldown_seconds", 0.5, 1, " 秒"),
                   0.0, 30.0),
            rec));
        return from_key_table(std::move(r));
    }();
    return rows;
}

const std::vector<RowSpec>& todo_rows() {
    static const std::vector<RowSpec> rows = [] {
        std::vector<RowSpec> r;
        r.push_back(toggle("todo_reminder_enabled", "待办提醒",
                           "到点通过气泡或桌面通知提醒；待办条目在右键菜单「待办提醒」面板中管理。",
                           "todo_reminder_check", "todo_reminder_enabled"));
        r.push_back(spin("todo_reminder_lead_minutes", "提前提醒",
                         "到点前提前提醒的分钟数（0~60，0 = 不提前，仅准点提醒一次）。",
                         "todo_reminder_lead_spin", "todo_reminder_lead_minutes", 1, 0, " 分钟"));
        r.push_back(toggle("todo_reminder_speak", "语音播报",
                           "到点时把提醒念出来；音色 / 语速 / 音量与「语音报时」共用同一套（设置 → "
                           "语音），本项只控制开与关。"
                           "免打扰期间不出声，也不在结束后补播。",
                           "todo_reminder_speak_check", "todo_reminder_speak"));
        return from_key_table(std::move(r));
    }();
    return rows;
}

const std::vector<RowSpec>& appearance_rows() {
    static const std::vector<RowSpec> rows = [] {
        const char* rec = "context_menu_appearance";
        std::vector<RowSpec> r;
        r.push_back(select("scale", "桌宠大小", "调整桌宠在桌面上的显示尺寸。", "scale_combo",
                           "scale", 132, size_choices()));
        r.push_back(
            spin("bubble_text_scale", "气泡文字大小",
                 "气泡里文字的显示尺寸：气泡与字号一起等比放大（100% "
                 "为默认）。大屏上嫌气泡字小时调大；审批/提问气泡为固定布局，不随本项变化。",
                 "bubble_text_scale_spin", "bubble_text_scale", 1, 0, " %"));
        r.push_back(
            within(spin("pet_opacity", "不透明度", "调整桌宠窗口的整体透明度；100% 为完全不透明。",
                        "pet_opacity_spin", "pet_opacity", 1, 0, " %"),
                   10, 100));
        r.push_back(
            in_record(select("menu_theme", "颜色主题", "可跟随系统，或固定使用浅色/深色菜单。",
                             "menu_theme_select", "theme", 132,
                             {{"跟随系统", "system"}, {"浅色", "light"}, {"深色", "dark"}}),
                      rec));
        r.push_back(
            in_record(select("menu_density", "菜单密度", "调整新版右键菜单的菜单项高度和分组留白。",
                             "menu_density_select", "density", 132,
                             {{"紧凑", "compact"}, {"标准", "standard"}, {"宽松", "spacious"}}),
                      rec));
        r.push_back(in_record(
            select("menu_radius", "圆角大小", "调整新版右键菜单和子菜单的外轮廓圆角。",
                   "menu_radius_select", "corner_radius", 112, px_choices({8, 12, 16, 18})),
            rec));
        r.push_back(in_record(select("menu_font", "UI 字体", "设置新版菜单使用的界面字体。",
                                     "menu_font_select", "ui_font", 172, {{"系统默认", "system"}}),
                              rec));
        r.push_back(
            in_record(select("menu_font_size", "UI 字号", "同步调整主菜单与多级菜单的字号。",
                             "menu_font_size_select", "ui_font_size", 112,
                             px_choices({10, 11, 12, 13, 14, 15, 16, 17, 18})),
                      rec));
        r.push_back(
            in_record(toggle("menu_translucent", "半透明菜单", "使用接近 Modern 的半透明浮层表面。",
                             "menu_translucent_check", "translucent"),
                      rec));
        r.push_back(in_record(
            within(spin("menu_opacity", "表面不透明度", "调整菜单背景透出桌面内容的程度。",
                        "menu_opacity_spin", "opacity", 0.02, 2, ""),
                   0.72, 1.0),
            rec));
        r.push_back(colour("light_background", "背景色", "浅色菜单的浮层背景。",
                           "light_background_picker", "light_background"));
        r.push_back(colour("light_foreground", "文字色", "浅色菜单的主要文字与图标颜色。",
                           "light_foreground_picker", "light_foreground"));
        r.push_back(colour("light_hover", "悬停色", "鼠标悬停菜单项时的背景。",
                           "light_hover_picker", "light_hover"));
        r.push_back(colour("dark_background", "背景色", "深色菜单的浮层背景。",
                           "dark_background_picker", "dark_background"));
        r.push_back(colour("dark_foreground", "文字色", "深色菜单的主要文字与图标颜色。",
                           "dark_foreground_picker", "dark_foreground"));
        r.push_back(colour("dark_hover", "悬停色", "鼠标悬停菜单项时的背景。", "dark_hover_picker",
                           "dark_hover"));
        return from_key_table(std::move(r));
    }();
    return rows;
}

const std::vector<RowSpec>& egg_rows() {
    static const std::vector<RowSpec> rows = [] {
        const char* rec = "menu_easter_egg";
        std::vector<RowSpec> r;
        r.push_back(
            in_record(toggle("egg_enabled", "显示彩蛋", "控制新版菜单首行彩蛋入口是否显示。",
                             "egg_enabled_check", "enabled"),
                      rec));
        r.push_back(in_record(line_edit("egg_title", "入口标题", "显示在圆形头像右侧的文字。",
                                        "egg_title_edit", "title", "", 240),
                              rec));
        r.push_back(in_record(line_edit("egg_hint", "右侧提示", "显示在鼠标指针图标后的短提示。",
                                        "egg_hint_edit", "hint", "", 160),
                              rec));
        RowSpec avatar;
        avatar.key = "egg_avatar";
        avatar.label = "头像图片";
        avatar.hint = "使用绝对路径；支持常见图片格式。";
        avatar.control = RowControl::FilePath;
        avatar.attribute = "egg_avatar_picker";
        avatar.stored_key = "avatar";
        avatar.record = rec;
        // An emptied path field stays empty (the easter egg then uses its
        // own pictures) rather than showing the factory path.
        avatar.default_value = "";
        r.push_back(avatar);
        RowSpec dir = avatar;
        dir.key = "egg_image_dir";
        dir.label = "弹窗图片目录";
        dir.hint = "使用绝对路径；每次点击会随机选择一张图片。";
        dir.control = RowControl::DirPath;
        dir.attribute = "egg_image_dir_picker";
        dir.stored_key = "image_dir";
        r.push_back(dir);
        return from_key_table(std::move(r));
    }();
    return rows;
}

const std::vector<RowSpec>& interaction_rows() {
    static const std::vector<RowSpec> rows = [] {
        std::vector<RowSpec> r;
        r.push_back(toggle("mouse_through", "鼠标穿透",
                           "开启后桌宠不接收鼠标事件，点击穿透到下层窗口。", "mouse_through_check",
                           "mouse_through"));
        r.push_back(toggle("click_sound", "点击音效", "点击桌宠时播放轻量反馈音效。",
                           "click_sound_check", "click_sound_enabled"));
        r.push_back(stacked(base("click_sound_pack", "音效音源",
                                 "选择预设音效包、自定义音频文件或文件夹随机播放。",
                                 RowControl::Button, "click_sound_picker", "click_sound_pack")));
        r.push_back(percent(spin("click_sound_volume", "音效音量", "调整点击音效播放音量。",
                                 "click_sound_volume_spin", "click_sound_volume", 1, 0, " %")));
        r.push_back(base("click_sound_preview", "试听音效", "测试当前选择的点击音效。",
                         RowControl::Button, "click_sound_preview_btn", ""));
        r.push_back(toggle("click_balance", "点击显示余额",
                           "点击桌宠时查询并用气泡展示模型服务余额。", "click_balance_check",
                           "click_show_balance"));
        r.push_back(toggle("click_self_talk", "点击触发自言自语",
                           "点击时随机显示一条自言自语内容；打开后可用下方两项把同一句读出来。",
                           "click_self_talk_check", "click_show_self_talk"));
        r.push_back(present(
            toggle("click_self_talk_speak", "点击台词朗读",
                   "点击触发自言自语时，用语音报时的音色把这句话读出来（与报时共用音频通道，不会叠"
                   "音）。",
                   "click_self_talk_speak_check", "self_talk_speak_enabled"),
            RowPresence::Feature, "voice"));
        r.push_back(present(
            toggle("click_self_talk_precache", "台词自动预缓存",
                   "保存设置后，在后台把点击台词与点击动画绑定台词合成为本机语音文件，点击时秒出、"
                   "断网也能说（用与语音报时相同的语音后端和音色，可先在语音报时里点一次试听确认能"
                   "出声；不想占磁盘就保持关闭，新台词仍走在线合成）。",
                   "self_talk_voice_precache_check", "self_talk_voice_precache_enabled"),
            RowPresence::Feature, "voice"));
        r.push_back(base("click_talk_bindings", "点击动画台词绑定",
                         "为每个点击动画设置专属自言自语台词。", RowControl::Button,
                         "clickTalkBindingsButton", ""));
        r.push_back(toggle("golden_spin_click", "点击触发黄金回旋",
                           "开启后点击桌宠触发原地逆时针 360° "
                           "旋转；下方子开关可选择跳过点击动画直接回旋。",
                           "golden_spin_click_check", "golden_spin_on_click"));
        r.push_back(stacked(toggle("golden_spin_direct", "点击回旋跳过动画",
                                   "开启后点击直接开始黄金回旋，不播放 Q "
                                   "弹与点击素材；连续点击会累计旋转圈数并逐圈加速。",
                                   "golden_spin_direct_check", "golden_spin_direct")));
        std::vector<RowChoice> styles;
        for (const auto& preset : pet::bubble::bubble_style_presets()) {
            styles.push_back({preset.label, preset.id.toStdString()});
        }
        r.push_back(select("self_talk_bubble_style", "气泡方案",
                           "选择气泡视觉与相对桌宠的位置；贴近屏幕边缘时自动换位。",
                           "bubble_style_select", "self_talk_bubble_style", 172, styles));
        r.push_back(toggle("self_talk", "气泡自言自语", "让桌宠偶尔显示一条随机思考气泡。",
                           "self_talk_check", "self_talk_enabled"));
        r.push_back(spin("self_talk_duration", "显示时间", "每条文字或图片气泡保持显示的时间。",
                         "self_talk_duration_spin", "self_talk_duration_seconds", 0.5, 1, " 秒"));
        r.push_back(decimal(spin("self_talk_min", "最短间隔",
                                 "上一条气泡消失后，到下一条出现前的最短空闲时间。", "min_spin",
                                 "self_talk_min_interval", 1, 0, " 秒")));
        r.push_back(decimal(spin("self_talk_max", "最长间隔",
                                 "上一条气泡消失后，到下一条出现前的最长空闲时间。", "max_spin",
                                 "self_talk_max_interval", 1, 0, " 秒")));
        r.push_back(stacked(base("self_talk_texts", "候选内容", "每行一条；留空时恢复内置文本。",
                                 RowControl::LineEdit, "texts_edit", "self_talk_texts")));
        r.push_back(stacked(
            base("self_talk_images", "图片目录",
                 "从目录中的常见图片格式随机选择；默认使用内置彩蛋图片池，留空时只显示文本。",
                 RowControl::DirPath, "self_talk_image_dir_picker", "self_talk_image_dir")));
        r.push_back(spin("self_talk_image_scale", "配图大小",
                         "气泡里配图的显示尺寸（100% 为默认）。", "self_talk_image_scale_spin",
                         "self_talk_image_scale", 1, 0, " %"));
        r.push_back(spin("self_talk_image_chance", "配图概率",
                         "点击/定时自言自语时显示配图的概率，其余显示文本；0% "
                         "表示只出文本。图片目录里往往有几十张图，这一项决定文本还能不能轮到（默认 "
                         "30%）。",
                         "self_talk_image_chance_spin", "self_talk_image_chance", 1, 0, " %"));
        return from_key_table(std::move(r));
    }();
    return rows;
}

const RowSpec* find_row_spec(const QString& key) {
    for (const auto* table :
         {&launch_rows(), &island_rows(), &behaviour_rows(), &agent_sound_rows(), &todo_rows(),
          &appearance_rows(), &egg_rows(), &interaction_rows()}) {
        for (const RowSpec& spec : *table) {
            if (spec.key == key) {
                return &spec;
            }
        }
    }
    return nullptr;
}

}  // namespace pet::settings
