#include "pet/media/catalogue.h"

#include <algorithm>
#include <cmath>

namespace pet::media {
namespace {

constexpr std::array<std::string_view, 51> TABLE_NAMES = {
    "待机呼吸休闲",
    "东张西望",
    "螃蟹走路",
    "漂浮踏步",
    "左转奔跑",
    "点击回应 - 开心跃动",
    "点击回应 - 害羞惊讶",
    "点击回应 - 傲娇生气（侧身展示）",
    "被鼠标拖拽悬空反馈",
    "悠闲哼歌",
    "超大伸懒腰",
    "原地专心玩魔方",
    "原地敲击桌面互动",
    "原地重力下蹲压缩",
    "哈欠连天",
    "原地小憩沉眠",
    "原地蹲下玩玩具汽车",
    "鲸鱼吐泡泡特效",
    "女仆屈膝礼仪",
    "被吓一跳（炸毛）",
    "原地跳跃抓碎头顶物品",
    "小幅度原地 360 度旋转展示",
    "偷吃零食被抓住",
    "玩游戏气急败坏",
    "用鲸鱼尾巴拍打地面",
    "打瞌睡被惊醒",
    "玩水枪",
    "小提琴演奏",
    "蓝鲸现世",
    "吃白饭",
    "照镜子",
    "优雅女仆舞",
    "轻快摇摆舞",
    "可爱宅舞",
    "整体换装试色",
    "大口吃零食",
    "吹气球",
    "动物环绕",
    "深度思考碎碎念",
    "轻快记录",
    "写代码",
    "吃Token",
    "吃早餐",
    "吃午餐",
    "吃晚餐",
    "放风筝",
    "摇扇纳凉",
    "吃冰淇淋融化",
    "被落叶淹没",
    "中秋赏月吃月饼",
    "堆雪人",
};

bool in_core_pools(std::string_view name) {
    return name == IDLE || name == TURN || name == DRAG ||
           std::find(MOVES.begin(), MOVES.end(), name) != MOVES.end() ||
           std::find(CLICKS.begin(), CLICKS.end(), name) != CLICKS.end();
}

std::vector<AnimFile> build_table() {
    std::vector<AnimFile> table;
    for (std::string_view name : TABLE_NAMES) {
        table.push_back({std::string(name), std::string(name) + ".webm"});
    }
    return table;
}

std::vector<std::string> build_acts() {
    std::vector<std::string> acts;
    for (std::string_view name : TABLE_NAMES) {
        if (!in_core_pools(name)) {
            acts.emplace_back(name);
        }
    }
    return acts;
}

}  // namespace

std::optional<std::string> catalogue_count_error(std::size_t anim_count, std::size_t act_count) {
    if (anim_count != EXPECTED_ANIM_COUNT) {
        return "动画总数应为 51，实际 " + std::to_string(anim_count);
    }
    if (act_count != EXPECTED_ACT_COUNT) {
        return "动作池应为 42，实际 " + std::to_string(act_count);
    }
    return std::nullopt;
}

const std::vector<AnimFile>& anim_files() {
    // Checked once, on first use, in every build type.
    static const std::vector<AnimFile> table = [] {
        auto built = build_table();
        if (auto error = catalogue_count_error(built.size(), build_acts().size())) {
            throw CatalogueError(*error);
        }
        return built;
    }();
    return table;
}

const std::vector<std::string>& act_names() {
    static const std::vector<std::string> acts = [] {
        anim_files();  // the invariant first
        return build_acts();
    }();
    return acts;
}

void verify_catalogue() {
    anim_files();
    act_names();
}

std::string scale_step_label(double scale) {
    return pet_scale_label(scale);
}

}  // namespace pet::media
