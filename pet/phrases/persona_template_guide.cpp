// The guide at the head of the persona document, for the person or the AI
// who rewrites the phrases. Import ignores it.
#include "pet/phrases/persona_template.h"

namespace pet::phrases {

Json persona_export_guide() {
    Json guide = Json::object();
    guide["这是什么"] =
        "这是桌宠「表达风格」台词模板的一键导出文件，格式为 persona-phrases/v1，"
        "涵盖全部弹窗与气泡文案（自言自语、Agent 状态、审批、提问、错误、模型访问失败等）。"
        "本节只是说明，导入时会被忽略，删掉它也不影响任何内容。";
    guide["怎么改（最常用）"] = Json::array({
        "1. 修改顶层 "
        "phrases：每个事件一个候选台词数组，多条台词会轮流使用；数组留空则该事件沿用默认台词。",
        "2. 台词里可以用花括号占位符，例如 {name}。每个事件保证可用的参数列在对应 entries 项的 "
        "parameters "
        "里；标注「上游记录提供时可用」的是条件参数，缺失时会自动隐藏。上游字段只在审批、"
        "提问、模型访问失败、执行失败和工具类文案触发的那一刻可读。",
        "3. 想整体换风格：改 mode、name、description 即可（导入后会自动切换为自定义台词）。",
        "4. 想只改某一句：在 entries 里按 key 找到该事件，先看 sources（什么时候触发）和 parameters"
        "（能用哪些参数），再去改顶层 phrases 里同名的 key（两处请保持一致）。",
        "5. 改好后把整段 JSON 粘贴回设置页的自定义台词输入框，点击「导入模板」。",
        "6. 想给某个 Agent 单独写台词，写进顶层 agents 层（见下一节）。",
    });
    guide["Agent 专属配置（agents 层）"] =
        "自定义模式下，台词按正在活动的 Agent 选择：先用该 Agent 自己的一层，再用全局层（顶层 "
        "phrases），最后用内置默认台词；哪一层留空就继承下一层。agents 的每个 key 是一个 Agent"
        "（kyv、claude、cursor、opencode 或自定义 Agent），里面的事件 key 与顶层 phrases 相同。"
        "余额查询、桥接安装与卸载这些桌宠自身的事件不按 Agent 区分，请写在顶层 phrases。";
    guide["顶层字段涵义"] = Json{
        {"_说明", "就是本说明，仅供阅读，导入时忽略。"},
        {"template", "格式版本标记，导入时会校验，请不要修改。"},
        {"mode", "表达风格：legacy = 默认模式，raviz_ored = 鲸鱼女仆模式，custom = 自定义台词。"},
        {"name", "这套台词的名字。"},
        {"description", "这套台词的简介与覆盖规则。"},
        {"variables", "全部可用变量及其含义。"},
        {"upstream", "模板还能读取的上游事件记录字段，以及通配写法和隐私提醒。"},
        {"phrases", "主要编辑区：事件 key → 候选台词数组。"},
        {"entries", "逐事件的详细说明表，顺序与 phrases 一致。"},
    };
    guide["entries 项内字段涵义"] = Json{
        {"key", "事件 key，与顶层 phrases 中的 key 对应。"},
        {"description", "事件的含义，仅供参考，导入时忽略。"},
        {"sources", "触发该事件的上游来源。"},
        {"parameters", "该事件保证注入的参数，可直接写成 {参数名}。"},
        {"displayHint", "示例台词，展示该事件最多能说些什么，不会显示给用户。"},
        {"phrases", "该事件的台词，与顶层 phrases 中同名 key 相同。"},
    };
    guide["事件 key 分组（按前缀识别场景）"] = Json{
        {"start / thinking", "Agent 开始工作、正在思考。"},
        {"activity.read / search / edit / run / default", "Agent 调用工具的过程汇报，不是错误。"},
        {"agent.attention / error / missing", "Agent 需要注意、出错、本机未安装。"},
        {"approval.tool / generic", "等待用户审批。"},
        {"question.empty / one / many", "Agent 提问，等待用户回答或选择。"},
        {"model_access.one / many、llm_error.api", "模型访问失败与 AI 服务错误。"},
        {"done.success / done.attention", "本轮收尾：完成，或停下等待确认。"},
        {"failure.retry / tool / generic", "本轮执行失败。"},
        {"bridge.*", "联动通信桥的安装、卸载与未知事件（桌宠公共事件）。"},
        {"balance.loading / balance.result", "余额查询中与查询结果（桌宠公共事件）。"},
    };
    guide["用 AI / 角色卡自动改写（推荐）"] =
        "这份文件就是写给 AI 看的：把它连同角色卡或人设一起交给 AI，请它用角色的口吻改写 phrases "
        "和 entries 里的台词，再把结果整段粘贴回来，一键导入。";
    return guide;
}

}  // namespace pet::phrases
