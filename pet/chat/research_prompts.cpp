#include "pet/chat/research_prompts.h"

#include <QtCore/QString>

namespace pet::chat {

namespace {

using pet::json::Json;

Json function_tool(const char* name, const char* description, const char* parameter,
                   const char* parameter_description) {
    Json properties = Json::object();
    properties[parameter] = {{"type", "string"}, {"description", parameter_description}};
    return {{"type", "function"},
            {"function",
             {{"name", name},
              {"description", description},
              {"parameters",
               {{"type", "object"},
                {"properties", properties},
                {"required", Json::array({parameter})}}}}}};
}

}  // namespace

Json web_tools(bool fetch_pages) {
    Json tools = Json::array();
    tools.push_back(function_tool(
        "web_search", "用搜索引擎联网搜索，获取最新/实时信息。返回若干条标题、链接和摘要。",
        "query", "精炼的搜索关键词"));
    if (fetch_pages) {
        tools.push_back(function_tool("fetch_url",
                                      "读取指定网页的正文内容，用于搜索摘要不够详细时深入阅读。",
                                      "url", "要读取的网页地址（http/https）"));
    }
    return tools;
}

std::string today_text(const QDateTime& local_now) {
    static const QString WEEKDAYS = QStringLiteral("一二三四五六日");
    const int weekday = local_now.date().dayOfWeek();  // 1 is Monday
    return QStringLiteral("%1 星期%2 %3")
        .arg(local_now.toString(QStringLiteral("yyyy-MM-dd")), WEEKDAYS.mid(weekday - 1, 1),
             local_now.toString(QStringLiteral("HH:mm")))
        .toStdString();
}

std::string today_text() {
    return today_text(QDateTime::currentDateTime());
}

std::string planner_prompt(const std::string& today) {
    return "你是联网检索助手，当前时间：" + today +
           "。请判断：回答用户最后一条消息，是否需要联网获取最新、实时或你不确定的事实信息（新闻、"
           "天气、价格、版本、赛事、政策、具体数据、某个人/产品/事件的现状等）。\n"
           "- 需要：调用 web_search "
           "搜索，关键词要精炼，必要时换角度多搜几次；摘要信息不足时，可调用 fetch_url "
           "阅读最相关的网页。\n"
           "- "
           "不需要（闲聊、常识、写作、翻译、代码、情感陪伴等）：不要调用任何工具，直接回复「无需搜"
           "索」。\n"
           "你只负责收集资料，不要直接回答用户的问题。";
}

std::string context_prompt(const std::string& today, const std::string& notes) {
    return "【联网搜索结果】（当前时间：" + today + "；以下资料是刚刚联网获取的）\n\n" + notes +
           "\n\n"
           "请结合以上资料回答用户最新的问题：优先采用资料中的最新信息；资料与你已有知识冲突时以资"
           "料"
           "为准；资料不足以回答时如实说明。如果引用了资料，在回答末尾用「参考来源」简短列出对应链"
           "接"
           "。";
}

}  // namespace pet::chat
