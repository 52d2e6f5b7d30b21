#include "pet/file_interpret/file_interpret_controller.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

#include "pet/base/logging.h"
#include "pet/base/monotonic_clock.h"
#include "pet/base/program_assets.h"
#include "pet/base/scan_budget.h"
#include "pet/base/text_chars.h"
#include "pet/chat/chat_service.h"
#include "pet/chat/prompt_builder.h"
#include "pet/chat/session_store.h"
#include "pet/config/config_view.h"
#include "pet/file_interpret/interpret_files.h"
#include "pet/file_interpret/interpret_host.h"
#include "pet/media/catalogue.h"

namespace pet::file_interpret {

const char* const CONFIRM_ALERT_ID = "file_interpret:confirm";

namespace {

const char* const BUDGET_EXHAUSTED_HINT = "拖进来的文件太多，一次看不过来，少拖几个再试～";
const char* const NOTHING_READABLE = "这些文件我读不了：目前只认文本类文件哦";
const char* const STILL_RUNNING = "正在解读上一个文件，先等等它～";
const char* const NO_KEY = "还没配置 AI 模型的 API Key，先到设置里配好吧";
const char* const SUBTITLE = "内容将发送给当前配置的 AI 模型进行解读；文件本身不会被修改或上传";
constexpr int QUESTION_PRIORITY = 1;
constexpr int QUESTION_NAMES_SHOWN = 3;

QString files_title(const QStringList& files) {
    return files.size() == 1 ? file_names(files).front()
                             : QStringLiteral("%1 个文件").arg(files.size());
}

std::string character_of(const ConfigView& cfg) {
    const json::Json value = cfg.get("character", nullptr);
    if (value.is_string() && !value.get<std::string>().empty()) {
        return value.get<std::string>();
    }
    return std::string(media::DEFAULT_CHARACTER);
}

}  // namespace

int summary_bubble_ms(const QString& reply) {
    const qsizetype chars = text::char_count(reply);
    return int(std::min<qsizetype>(20000, std::max<qsizetype>(6000, 4000 + 150 * chars)));
}

FileInterpretController::FileInterpretController(InterpretHost& host, FileInterpretDeps deps,
                                                 QObject* parent)
    : QObject(parent), host_(host), deps_(std::move(deps)) {
    if (!deps_.clock) {
        deps_.clock = pet::monotonic_seconds;
    }
    if (!deps_.start_heartbeat || !deps_.stop_heartbeat) {
        timer_ = new QTimer(this);
        // A coarse timer may fire up to 5 % early, and the first report of a
        // 5 s interval would then say 4 seconds.
        timer_->setTimerType(Qt::PreciseTimer);
        connect(timer_, &QTimer::timeout, this, &FileInterpretController::heartbeat);
        deps_.start_heartbeat = [this](int interval_ms) { timer_->start(interval_ms); };
        deps_.stop_heartbeat = [this] { timer_->stop(); };
    }
}

FileInterpretController::~FileInterpretController() = default;

double FileInterpretController::now() const {
    return deps_.clock();
}

void FileInterpretController::bubble(const QString& text, int duration_ms) {
    host_.show_bubble(text, duration_ms);
}

void FileInterpretController::offer(const QStringList& paths) {
    ConfigView* cfg = host_.cfg();
    if (!interpret_enabled(cfg ? cfg->get("file_interpret", nullptr) : json::Json())) {
        return;
    }
    if (state_ == InterpretState::Running) {
        bubble(QString::fromUtf8(STILL_RUNNING));
        return;
    }
    ScanBudget budget;
    const QStringList files = collect_interpretable(paths, budget);
    if (files.isEmpty()) {
        bubble(QString::fromUtf8(budget.truncated() ? BUDGET_EXHAUSTED_HINT : NOTHING_READABLE));
        return;
    }
    pending_ = files;
    state_ = InterpretState::Awaiting;

    QString subtitle = QString::fromUtf8(SUBTITLE);
    if (budget.truncated()) {
        subtitle += QStringLiteral("（文件太多，只收了前 %1 个）").arg(files.size());
    }
    QString names = file_names(files.mid(0, QUESTION_NAMES_SHOWN)).join(QStringLiteral("、"));
    if (files.size() > QUESTION_NAMES_SHOWN) {
        names += QStringLiteral("…");
    }
    bubble::AlertRequest question;
    question.text = QStringLiteral("要解读刚吃掉的 ") + names + QStringLiteral(" 吗？");
    question.subtitle = subtitle;
    question.sticky = true;
    // The buttons may outlive this controller on a pet's queue.
    const QPointer<FileInterpretController> self(this);
    question.buttons = {{QStringLiteral("解读"),
                         [self] {
                             if (self) {
                                 self->confirm();
                             }
                         }},
                        {QStringLiteral("不用了"), [self] {
                             if (self) {
                                 self->decline();
                             }
                         }}};
    question.id = QString::fromUtf8(CONFIRM_ALERT_ID);
    question.priority = QUESTION_PRIORITY;
    question.alert_type = QStringLiteral("file_interpret");
    host_.show_alert(question);
    log::info(QStringLiteral("文件解读：询问是否解读 %1 个文件").arg(files.size()).toStdString());
}

void FileInterpretController::decline() {
    host_.resolve_alert(QString::fromUtf8(CONFIRM_ALERT_ID));
    if (state_ == InterpretState::Awaiting) {
        state_ = InterpretState::Idle;
    }
    pending_.clear();
}

void FileInterpretController::confirm() {
    host_.resolve_alert(QString::fromUtf8(CONFIRM_ALERT_ID));
    // A button of a question already answered.
    if (state_ != InterpretState::Awaiting) {
        return;
    }
    const QStringList files = pending_;
    pending_.clear();
    try {
        start(files);
    } catch (const std::exception& error) {
        log::warning(std::string("文件解读启动失败: ") + error.what());
        request_id_.reset();
        state_ = InterpretState::Idle;
        bubble(QStringLiteral("解读失败了：") + QString::fromUtf8(error.what()), ERROR_BUBBLE_MS);
    }
}

chat::ChatService& FileInterpretController::service() {
    if (!service_) {
        service_ =
            deps_.make_service ? deps_.make_service() : std::make_unique<chat::ChatService>();
        // No memory-extraction hook: nothing is distilled from files.
        connect(service_.get(), &chat::ChatService::delta, this,
                &FileInterpretController::on_delta);
        connect(service_.get(), &chat::ChatService::finished, this,
                &FileInterpretController::on_finished);
        connect(service_.get(), &chat::ChatService::error, this,
                &FileInterpretController::on_error);
        connect(service_.get(), &chat::ChatService::stopped, this,
                &FileInterpretController::on_stopped);
    }
    return *service_;
}

void FileInterpretController::start(const QStringList& files) {
    ConfigView* cfg = host_.cfg();
    chat::ChatSettings settings = cfg ? cfg->chat_settings() : chat::ChatSettings();
    // A copy: the resolved key stays in memory with this request only.
    chat::ProviderConfig provider = settings.active_config();
    provider.web_search = nullptr;
    provider.api_key = cfg ? cfg->resolve_api_key(provider) : std::string();
    if (text::trimmed(provider.api_key).empty()) {
        state_ = InterpretState::Idle;
        bubble(QString::fromUtf8(NO_KEY));
        return;
    }
    chat::ChatService& chat = service();
    if (!store_) {
        store_ = deps_.make_store
                     ? deps_.make_store(*cfg)
                     : std::make_unique<chat::SessionStore>(cfg->dir(), cfg->instance_id());
    }
    if (!deps_.prompt_builder) {
        deps_.prompt_builder =
            std::make_shared<const chat::PromptBuilder>(program_assets_dir() / "characters");
    }
    const chat::PromptBuilder& builder = *deps_.prompt_builder;

    const std::string character = character_of(*cfg);
    const std::string system_prompt = builder.effective_system_prompt(settings, character);
    const QString title = files_title(files);
    chat::ChatSession session = store_->create(character, settings.active_provider, system_prompt);
    session.custom_title = (QStringLiteral("文件解读：") + title).toStdString();
    store_->save(session);

    const ExtractedText extracted = extract_text(files);
    const std::string user_text =
        build_interpret_user_text(extracted.content, file_names(files), extracted.skipped)
            .toStdString();
    chat::ChatMessage user;
    user.role = "user";
    user.content = user_text;
    if (auto [stored, changed] = store_->append_message(session, user); stored) {
        session_ = std::move(*stored);
    } else {
        // Deleted meanwhile: the local copy is saved again.
        session.messages.push_back(user);
        store_->save(session);
        session_ = session;
    }
    std::vector<chat::ChatMessage> history = session_->messages;
    history.pop_back();
    const json::Json messages = builder.build_messages(settings, character, history, user_text);
    request_id_ = QString::fromStdString(chat.send(messages, provider));

    state_ = InterpretState::Running;
    received_ = 0;
    started_at_ = now();
    title_ = title;
    const double interval = interpret_interval_seconds(cfg->get("file_interpret", nullptr));
    deps_.start_heartbeat(int(interval * 1000.0));
    bubble(QStringLiteral("开始解读《") + title_ + QStringLiteral("》～读完了告诉你"));
    log::info(QStringLiteral("文件解读：开始，%1 个文件，跳过 %2 个")
                  .arg(files.size())
                  .arg(extracted.skipped.size())
                  .toStdString());
}

bool FileInterpretController::current(const QString& request_id) const {
    return request_id_ && *request_id_ == request_id;
}

void FileInterpretController::end_request() {
    request_id_.reset();
    deps_.stop_heartbeat();
    state_ = InterpretState::Idle;
}

void FileInterpretController::on_delta(const QString& request_id, const QString& text) {
    if (current(request_id)) {
        received_ += text::char_count(text);
    }
}

void FileInterpretController::on_finished(const QString& request_id, const QString& reply) {
    if (!current(request_id)) {
        return;
    }
    end_request();
    if (session_ && store_) {
        chat::ChatMessage answer;
        answer.role = "assistant";
        answer.content = reply.toStdString();
        try {
            if (auto [stored, changed] = store_->append_message(*session_, answer); stored) {
                session_ = std::move(*stored);
            } else {
                session_->messages.push_back(answer);
                store_->save(*session_);
            }
        } catch (const std::exception& error) {
            log::warning(std::string("文件解读结果写入会话失败: ") + error.what());
        }
    }
    bubble(QStringLiteral("解读完成：") + reply, summary_bubble_ms(reply));
    log::info(
        QStringLiteral("文件解读：完成，回复 %1 字").arg(text::char_count(reply)).toStdString());
}

void FileInterpretController::on_error(const QString& request_id, const QString& message) {
    if (!current(request_id)) {
        return;
    }
    end_request();
    bubble(QStringLiteral("解读失败了：") + message, ERROR_BUBBLE_MS);
    log::warning((QStringLiteral("文件解读失败：") + message).toStdString());
}

void FileInterpretController::on_stopped(const QString& request_id) {
    if (!current(request_id)) {
        return;
    }
    end_request();
    bubble(QStringLiteral("解读已停止"));
}

void FileInterpretController::heartbeat() {
    if (state_ != InterpretState::Running) {
        return;
    }
    const auto seconds = std::int64_t(std::max(0.0, now() - started_at_));
    bubble(QStringLiteral("正在解读《%1》…（已读 %2 字 / %3 秒）")
               .arg(title_)
               .arg(received_)
               .arg(seconds),
           PROGRESS_BUBBLE_MS);
    log::info(QStringLiteral("文件解读：进度 已读 %1 字 / %2 秒")
                  .arg(received_)
                  .arg(seconds)
                  .toStdString());
}

}  // namespace pet::file_interpret
