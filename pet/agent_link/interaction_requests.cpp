#include "pet/agent_link/interaction_requests.h"

#include <QStringList>

#include "pet/agent_link/link_record_fields.h"
#include "pet/base/logging.h"
#include "pet/base/text_chars.h"

namespace pet::agent_link {

namespace {

json::Json template_values(const RequestContext& context) {
    json::Json values =
        context.conditional.is_object() ? context.conditional : json::Json::object();
    values["name"] = context.name.toStdString();
    return values;
}

json::Json object_or_empty(const json::Json& value) {
    return value.is_object() ? value : json::Json::object();
}

bool truthy(const json::Json& object, std::string_view name) {
    const json::Json* value = json::member(object, name);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

QStringList option_labels(const json::Json& question) {
    QStringList labels;
    const json::Json* options = json::member(question, "options");
    if (options == nullptr || !options->is_array()) {
        return labels;
    }
    for (const json::Json& option : *options) {
        const QString label = option.is_object() ? field_text(option, "label")
                                                 : field_text(json::Json{{"v", option}}, "v");
        if (!label.isEmpty()) {
            labels << label;
        }
    }
    return labels;
}

}  // namespace

QString session_prefix(const QString& session_id, const QString& display_name) {
    if (session_id.isEmpty() || display_name.isEmpty() ||
        display_name == QStringLiteral("KYV · ") + text::left_chars(session_id, 8)) {
        return {};
    }
    return display_name + QStringLiteral(" · ");
}

std::optional<InteractionRequest> approval_request(const RequestContext& context,
                                                   const json::Json& raw) {
    const json::Json payload = object_or_empty(raw);
    InteractionRequest request;
    request.kind = InteractionKind::Approval;
    request.agent = context.agent;
    request.owner = context.owner;
    request.ids = {field_text(payload, "requestId"), field_text(payload, "rpcId"),
                   field_text(payload, "approvalId"), field_text(payload, "callId")};
    if (request.ids.empty()) {
        log::debug("approval/request 缺可关联身份，忽略（不弹窗）: " + record_excerpt(payload));
        return std::nullopt;
    }
    request.session = field_text(payload, "sessionId");
    request.tool = first_field_text(payload, {"toolName", "tool"}).trimmed();
    const std::optional<QString> label = request.tool.isEmpty() || !context.tool_label
                                             ? std::nullopt
                                             : context.tool_label(request.tool.toLower());

    json::Json values = template_values(context);
    if (!request.tool.isEmpty()) {
        values["toolName"] = request.tool.toStdString();
    }
    const QString& name = context.name;
    if (label && !label->isEmpty()) {
        // The tool's own label wins over a `label` the record may carry.
        values["label"] = label->toStdString();
        request.text = context.say("approval.tool",
                                   context.prefix + name + QStringLiteral(" 在请求审批：") +
                                       *label + QStringLiteral("，请到 KYV 界面处理～"),
                                   context.agent, values);
    } else if (!request.tool.isEmpty()) {
        values["label"] = request.tool.toStdString();
        request.text = context.say("approval.tool",
                                   context.prefix + name + QStringLiteral(" 有审批等你决定（") +
                                       request.tool + QStringLiteral("），请到 KYV 界面处理～"),
                                   context.agent, values);
    } else {
        request.text = context.say(
            "approval.generic",
            context.prefix + name + QStringLiteral(" 有审批等你决定，请到 KYV 界面处理～"),
            context.agent, values);
    }
    return request;
}

std::optional<InteractionRequest> question_request(const RequestContext& context,
                                                   const json::Json& raw) {
    const json::Json payload = object_or_empty(raw);
    InteractionRequest request;
    request.kind = InteractionKind::Question;
    request.agent = context.agent;
    request.owner = context.owner;
    request.ids.rpc_id = field_text(payload, "rpcId");
    request.ids.call_id = field_text(payload, "callId");
    if (request.ids.empty()) {
        log::debug("question/requested 缺可关联身份，忽略（不弹窗）: " + record_excerpt(payload));
        return std::nullopt;
    }
    request.session = field_text(payload, "sessionId");
    const json::Json* questions = json::member(payload, "questions");
    request.questions =
        questions != nullptr && questions->is_array() ? *questions : json::Json::array();
    request.text = question_text(context.say, context.agent, context.name, request.questions,
                                 context.prefix, context.conditional);
    return request;
}

bool questions_all_have_options(const json::Json& questions) {
    if (!questions.is_array()) {
        return false;
    }
    for (const json::Json& question : questions) {
        const json::Json* options = json::member(question, "options");
        if (options == nullptr || !options->is_array() || options->empty()) {
            return false;
        }
    }
    return true;
}

QString with_kyv_input_hint(const QString& text) {
    if (text.contains(QStringLiteral("KYV 界面输入"))) {
        return text;
    }
    return text + QStringLiteral("（请到 KYV 界面输入文本回答）");
}

QString question_text(const LinkSay& say, const QString& agent, const QString& name,
                      const json::Json& questions, const QString& prefix,
                      const json::Json& conditional) {
    json::Json values = conditional.is_object() ? conditional : json::Json::object();
    values["name"] = name.toStdString();
    const std::size_t count = questions.is_array() ? questions.size() : 0;
    if (count == 0) {
        return say("question.empty",
                   prefix + name + QStringLiteral(" 在等你回答一个问题，快去看一下～"), agent,
                   values);
    }
    if (count > 1) {
        values["count"] = count;
        const QString n = QString::number(count);
        if (questions_all_have_options(questions)) {
            return say("question.many",
                       prefix + name + QStringLiteral(" 有 ") + n +
                           QStringLiteral(" 个问题等你回答，快去看一下～"),
                       agent, values);
        }
        return with_kyv_input_hint(
            say("question.many",
                prefix + name + QStringLiteral(" 有 ") + n +
                    QStringLiteral(" 个问题等你回答（含文本输入，请到 KYV 界面输入文本回答）～"),
                agent, values));
    }

    const json::Json question = object_or_empty(questions.front());
    QString body = field_text(question, "question");
    if (body.isEmpty()) {
        body = QStringLiteral("（问题）");
    }
    const QString header = field_text(question, "header");
    if (!header.trimmed().isEmpty()) {
        body = header + QStringLiteral("：") + body;
    }
    const QStringList labels = option_labels(question);
    const bool multi = truthy(question, "multiSelect");
    const QString multi_mark = multi ? QStringLiteral("（可多选）") : QString();
    if (!labels.isEmpty()) {
        return name + QStringLiteral(" 在问你：") + body + QStringLiteral("（") +
               labels.join(QStringLiteral(" / ")) + QStringLiteral("）") + multi_mark +
               QStringLiteral("请到 KYV 界面选择～");
    }
    if (multi) {
        return name + QStringLiteral(" 在问你：") + body +
               QStringLiteral("（可多选）请到 KYV 界面选择～");
    }
    values["body"] = body.toStdString();
    return with_kyv_input_hint(say("question.one",
                                   name + QStringLiteral(" 在问你：") + body +
                                       QStringLiteral("，需要你输入，请到 KYV 界面输入文本回答～"),
                                   agent, values));
}

std::optional<InteractionRequest> zuzazo_request(const RequestContext& context,
                                                 const json::Json& raw) {
    json::Json fields = object_or_empty(raw);
    if (const json::Json* nested = json::member(fields, "payload"); nested && nested->is_object()) {
        const json::Json overlay = *nested;
        for (auto it = overlay.begin(); it != overlay.end(); ++it) {
            if (!it.value().is_null()) {
                fields[it.key()] = it.value();
            }
        }
    }
    InteractionRequest request;
    request.kind = InteractionKind::Zuzazo;
    request.agent = context.agent;
    request.owner = context.owner;
    request.ids.request_id = field_text(fields, "requestId");
    if (request.ids.empty()) {
        log::debug("zuzazo/request-run 缺 requestId，忽略（不弹窗）: " + record_excerpt(raw));
        return std::nullopt;
    }
    QString name = field_text(fields, "name");
    if (name.isEmpty()) {
        name = QStringLiteral("Zuzazo 插件");
    }
    QString purpose = field_text(fields, "purpose");
    if (purpose.isEmpty()) {
        purpose = QStringLiteral("需要你的确认");
    }
    request.text = name + QStringLiteral(" 请求运行：") + purpose;
    request.session = first_field_text(fields, {"agentId", "sessionId"});
    return request;
}

}  // namespace pet::agent_link
