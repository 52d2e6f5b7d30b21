#include "pet/bubble/pet_speech_bubble.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <exception>

#include "pet/base/logging.h"
#include "pet/bubble/bubble_button.h"
#include "pet/bubble/bubble_paging.h"
#include "pet/bubble/bubble_text_constants.h"
#include "pet/bubble/bubble_text_metrics.h"
#include "pet/bubble/bubble_text_normalize.h"
#include "pet/bubble/flow_layout.h"

namespace pet::bubble {

namespace {

#ifdef Q_OS_MACOS
constexpr bool MACOS = true;
#else
constexpr bool MACOS = false;
#endif

QLabel* make_label(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Texts come from models, aliases and file names: never markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

QString label_style(const char* name, const QColor& colour, int font_px) {
    return QStringLiteral(
               "QLabel#%1 { background: transparent; border: none; padding: 0px;"
               " color: %2; font-size: %3px; }")
        .arg(QString::fromLatin1(name), colour.name())
        .arg(font_px);
}

}  // namespace

QString subtitle_as_plain_text(const QString& subtitle, bool rich) {
    return rich ? QTextDocumentFragment::fromHtml(subtitle).toPlainText() : subtitle;
}

PetSpeechBubble::PetSpeechBubble(QWidget* parent, const QString& style_id)
    : QFrame(parent), preset_(&bubble_style_preset(style_id)) {
    setObjectName(QStringLiteral("pet-speech-bubble"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(13, 10, 13, 17);

    body_ = make_label("pet-speech-label", this);
    body_->setWordWrap(false);
    body_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout_->addWidget(body_, 0, Qt::AlignLeft | Qt::AlignVCenter);

    subtitle_ = make_label("pet-speech-subtitle", this);
    subtitle_->setWordWrap(true);
    subtitle_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    subtitle_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    subtitle_->hide();
    layout_->addWidget(subtitle_);

    page_indicator_ = make_label("pet-page-indicator", this);
    page_indicator_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    page_indicator_->hide();
    layout_->addWidget(page_indicator_, 0, Qt::AlignRight);

    button_row_ = new QWidget(this);
    button_row_->setObjectName(QStringLiteral("pet-speech-buttons"));
    button_layout_ = new FlowLayout(button_row_, 6, 6);
    button_layout_->setContentsMargins(0, 4, 0, 0);
    button_row_->hide();
    layout_->addWidget(button_row_);

    apply_window_flags();
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (MACOS) {
        setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    }

    hide_timer_.setSingleShot(true);
    connect(&hide_timer_, &QTimer::timeout, this, [this] { hide(); });
    page_timer_.setSingleShot(true);
    connect(&page_timer_, &QTimer::timeout, this, [this] { on_page_timeout(); });

    set_style(preset_->id);
}

PetSpeechBubble::~PetSpeechBubble() = default;

void PetSpeechBubble::show_text(const QString& text, const QRect& anchor, int duration_ms,
                                BubbleTextOptions options) {
    const QString body = text.trimmed();
    if (body.isEmpty()) {
        return;
    }
    const bool wants_buttons = !options.buttons.empty();
    if (interactive_active_ && !wants_buttons) {
        return;
    }
    const QString subtitle = options.subtitle.trimmed();
    const QString subtitle_words = subtitle_as_plain_text(subtitle, options.subtitle_rich);
    content_ = Content::Text;
    raw_text_ = body;
    keep_breaks_ = !subtitle.isEmpty();
    title_first_ = options.title_first;
    width_locked_ = options.title_first && options.width_locked;
    image_ = QPixmap();
    pet_scale_ = options.pet_scale;
    reset_paging();

    apply_label_styles();
    if (!subtitle.isEmpty()) {
        subtitle_->setTextFormat(options.subtitle_rich ? Qt::RichText : Qt::PlainText);
        subtitle_->setText(subtitle);
        subtitle_->show();
        if (title_first_) {
            subtitle_->ensurePolished();
            const int advance = QFontMetrics(subtitle_->font()).horizontalAdvance(subtitle_words);
            subtitle_->setWordWrap(advance >
                                   bubble_column_for_text(subtitle_words, text_scale_) - 26);
            place_subtitle(true);
        } else {
            subtitle_->setWordWrap(true);
            place_subtitle(false);
        }
    } else {
        subtitle_->clear();
        subtitle_->hide();
    }
    body_->show();

    if (wants_buttons) {
        setup_buttons(options.buttons);
        set_mouse_transparent(false);
        interactive_active_ = true;
    } else {
        teardown_interactive();
    }
    const bool sticky = options.sticky || wants_buttons;
    const int duration = layout_text_content(anchor, sticky, duration_ms, false);
    take_layout_size();
    place(anchor, true);
    show_and_raise();
    if (sticky) {
        hide_timer_.stop();
    } else {
        hide_timer_.start(std::max(500, duration));
    }
}

bool PetSpeechBubble::show_image(const QString& path, const QRect& anchor, int duration_ms,
                                 BubbleImageOptions options) {
    const QPixmap image = options.pixmap.isNull() ? QPixmap(path) : options.pixmap;
    if (image.isNull()) {
        return false;
    }
    content_ = Content::Image;
    raw_text_.clear();
    image_ = image;
    pet_scale_ = options.pet_scale;
    image_scale_ = clamp_bubble_text_scale(options.image_scale);
    reset_paging();
    subtitle_->clear();
    subtitle_->hide();
    layout_image(anchor);
    take_layout_size();
    place(anchor, true);
    show_and_raise();
    hide_timer_.start(std::max(500, duration_ms));
    return true;
}

void PetSpeechBubble::dismiss() {
    hide_timer_.stop();
    reset_paging();
    teardown_interactive();
    hide();
}

void PetSpeechBubble::reflow(const QRect& anchor, std::optional<double> pet_scale) {
    if (pet_scale) {
        pet_scale_ = pet_scale;
    }
    reset_size_limits();
    if (content_ == Content::Image && !image_.isNull()) {
        layout_image(anchor);
    } else if (!raw_text_.isEmpty()) {
        layout_text_content(anchor, !hide_timer_.isActive(), DEFAULT_DURATION_MS, true);
    }
    take_layout_size();
    place(anchor, false);
}

void PetSpeechBubble::reposition(const QRect& anchor) {
    if (!isVisible()) {
        return;
    }
    if (last_placement_key_ && last_placement_key_->first == anchor &&
        last_placement_key_->second == size()) {
        return;
    }
    place(anchor, false);
}

void PetSpeechBubble::set_style(const QString& style_id) {
    preset_ = &bubble_style_preset(style_id);
    if (breath_shape()) {
        layout_->setAlignment(body_, Qt::AlignCenter);
        body_->setAlignment(Qt::AlignCenter);
    } else {
        layout_->setContentsMargins(13, 10, 13, 17);
        layout_->setAlignment(body_, Qt::AlignLeft | Qt::AlignVCenter);
        body_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        subtitle_->setContentsMargins(0, 0, 0, 0);
    }
    reset_size_limits();
    apply_label_styles();
    subtitle_->setMaximumWidth(round_even(BUBBLE_TEXT_COLUMN * text_scale_));
    standard_key_.clear();
    breath_key_.clear();
    last_placement_key_.reset();
    if (isVisible() && !last_anchor_.isEmpty()) {
        reflow(last_anchor_, pet_scale_);
    }
    update();
}

void PetSpeechBubble::set_text_scale(double factor) {
    const double clamped = clamp_bubble_text_scale(factor);
    if (clamped == text_scale_) {
        return;
    }
    text_scale_ = clamped;
    set_style(preset_->id);
}

void PetSpeechBubble::set_host_on_top(bool on) {
    if (on == host_on_top_) {
        return;
    }
    host_on_top_ = on;
    if (!capture_compat_) {
        apply_window_flags();
    }
}

void PetSpeechBubble::set_interactive(bool on) {
    clickable_ = on;
    set_mouse_transparent(!on);
}

void PetSpeechBubble::set_capture_compat(bool on, QWidget* host) {
    if (on == capture_compat_ || (on && host == nullptr)) {
        return;
    }
    const bool was_visible = isVisible();
    if (on) {
        capture_host_ = host;
        capture_compat_ = true;
        setParent(host, Qt::Widget);
    } else {
        capture_host_ = nullptr;
        capture_compat_ = false;
        setParent(nullptr);
        apply_window_flags();
        if (MACOS) {
            setAttribute(Qt::WA_MacAlwaysShowToolWindow);
        }
    }
    if (!last_anchor_.isEmpty()) {
        place(last_anchor_, false);
    }
    if (was_visible) {
        show();
        if (!capture_compat_ && !MACOS) {
            raise();
        }
    } else {
        hide();
    }
}

void PetSpeechBubble::apply_window_flags() {
    const bool was_visible = isVisible();
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    if (host_on_top_) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    // Setting flags hides a visible window: a real hide, with its signal.
    setWindowFlags(flags);
    if (was_visible) {
        show_and_raise();
    }
    sync_window_input();
}

void PetSpeechBubble::apply_label_styles() {
    body_->setStyleSheet(label_style("pet-speech-label", preset_->foreground,
                                     scale_bubble_font_px(BUBBLE_BODY_FONT_PX, text_scale_)));
    subtitle_->setStyleSheet(label_style(
        "pet-speech-subtitle", preset_->foreground,
        scale_bubble_font_px(title_first_ ? BUBBLE_TITLE_FONT_PX : BUBBLE_SUBTITLE_FONT_PX,
                             text_scale_)));
    page_indicator_->setStyleSheet(
        label_style("pet-page-indicator", preset_->foreground,
                    scale_bubble_font_px(BUBBLE_SUBTITLE_FONT_PX, text_scale_)));
}

void PetSpeechBubble::place_subtitle(bool on_top) {
    layout_->removeWidget(subtitle_);
    if (on_top) {
        layout_->insertWidget(0, subtitle_);
    } else {
        layout_->addWidget(subtitle_);
    }
}

void PetSpeechBubble::show_and_raise() {
    show();
    sync_window_input();
    if (!MACOS) {
        raise();
    }
}

void PetSpeechBubble::set_mouse_transparent(bool transparent) {
    setAttribute(Qt::WA_TransparentForMouseEvents, transparent);
    sync_window_input();
}

void PetSpeechBubble::sync_window_input() {
    // The attribute only stops Qt from delivering events; the window system
    // still gives the bubble's rectangle to the bubble. The window's own
    // flag lets clicks through to what lies below, and set on the native
    // window it does so without the hide that a change of widget flags
    // brings.
    QWindow* window = isWindow() ? windowHandle() : nullptr;
    if (window != nullptr) {
        window->setFlag(Qt::WindowTransparentForInput,
                        testAttribute(Qt::WA_TransparentForMouseEvents));
    }
}

void PetSpeechBubble::mouseReleaseEvent(QMouseEvent* event) {
    if (clickable_ && event->button() == Qt::LeftButton) {
        emit clicked();
        event->accept();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void PetSpeechBubble::hideEvent(QHideEvent* event) {
    stop_fade();
    teardown_interactive();
    QFrame::hideEvent(event);
    emit hidden_signal();
}

// --- paging ---------------------------------------------------------------

void PetSpeechBubble::reset_paging() {
    page_timer_.stop();
    stop_fade();
    pages_.clear();
    page_index_ = 0;
    page_dwells_.clear();
    page_indicator_->clear();
    page_indicator_->hide();
}

void PetSpeechBubble::on_page_timeout() {
    if (pages_.isEmpty() || page_index_ >= pages_.size() - 1) {
        page_timer_.stop();
        return;
    }
    ++page_index_;
    if (content_ == Content::Text) {
        flip_to_page(page_index_);
        page_timer_.start(page_dwells_[std::size_t(page_index_)]);
    }
}

void PetSpeechBubble::flip_to_page(int index) {
    stop_fade();
    if (opacity_ == nullptr) {
        // Created at the first flip: single-page bubbles carry no effect.
        opacity_ = new QGraphicsOpacityEffect(body_);
        opacity_->setOpacity(1.0);
        body_->setGraphicsEffect(opacity_);
    }
    auto* fade_out = new QPropertyAnimation(opacity_, "opacity", this);
    fade_out->setDuration(PAGE_FADE_OUT_MS);
    fade_out->setStartValue(1.0);
    fade_out->setEndValue(0.0);
    fade_ = fade_out;
    connect(fade_out, &QPropertyAnimation::finished, this, [this, fade_out, index] {
        if (fade_ != fade_out) {
            return;
        }
        fade_out->deleteLater();
        show_page_text(index);
        auto* fade_in = new QPropertyAnimation(opacity_, "opacity", this);
        fade_in->setDuration(PAGE_FADE_IN_MS);
        fade_in->setStartValue(0.0);
        fade_in->setEndValue(1.0);
        fade_ = fade_in;
        connect(fade_in, &QPropertyAnimation::finished, fade_in, &QObject::deleteLater);
        fade_in->start();
    });
    fade_out->start();
}

void PetSpeechBubble::show_page_text(int index) {
    if (index < 0 || index >= pages_.size()) {
        return;
    }
    body_->setText(pages_[index]);
    page_indicator_->setText(page_dots(index, int(pages_.size())));
}

void PetSpeechBubble::stop_fade() {
    if (fade_) {
        QPropertyAnimation* running = fade_;
        fade_ = nullptr;
        running->stop();
        running->deleteLater();
    }
    if (opacity_ != nullptr) {
        opacity_->setOpacity(1.0);
    }
}

// --- buttons --------------------------------------------------------------

void PetSpeechBubble::setup_buttons(const std::vector<BubbleButton>& buttons) {
    for (const QPointer<QWidget>& old : buttons_) {
        if (old) {
            button_layout_->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
    }
    buttons_.clear();
    for (const BubbleButton& pair : buttons) {
        QPushButton* button = make_bubble_button(pair.label, button_row_);
        const std::function<void()> callback = pair.callback;
        connect(button, &QPushButton::clicked, this,
                [this, callback] { on_interactive_click(callback); });
        button_layout_->addWidget(button);
        buttons_.emplace_back(button);
    }
    button_row_->show();
}

void PetSpeechBubble::on_interactive_click(const std::function<void()>& callback) {
    // The bubble does not hide itself: hiding before the callback would
    // put the same alert back up, hiding after it would hide the next one.
    teardown_interactive();
    hide_timer_.stop();
    if (!callback) {
        return;
    }
    try {
        callback();
    } catch (const std::exception& error) {
        log::error(std::string("交互气泡回调异常: ") + error.what());
    } catch (...) {
        log::error("交互气泡回调异常: 未知异常");
    }
}

void PetSpeechBubble::teardown_interactive() {
    if (interactive_active_) {
        set_mouse_transparent(true);
        clickable_ = false;
        interactive_active_ = false;
    }
    for (const QPointer<QWidget>& old : buttons_) {
        if (old) {
            button_layout_->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
    }
    buttons_.clear();
    button_row_->hide();
}

}  // namespace pet::bubble
