#include "pet/phrases/template_value_text.h"

#include <algorithm>

#include <QtCore/QChar>
#include <QtCore/QList>
#include <QtCore/QString>

#include "pet/base/json_text.h"

namespace pet::phrases {

namespace {

bool is_printable(char32_t code) {
    if (code == U' ')
        return true;
    switch (QChar::category(code)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Separator_Space:
            return false;
        default:
            return true;
    }
}

void append_hex(std::string& out, char32_t code, int digits) {
    static const char HEX[] = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += HEX[(code >> shift) & 0xF];
}

void append_escaped(std::string& out, char32_t code) {
    if (code <= 0xFF) {
        out += "\\x";
        append_hex(out, code, 2);
    } else if (code <= 0xFFFF) {
        out += "\\u";
        append_hex(out, code, 4);
    } else {
        out += "\\U";
        append_hex(out, code, 8);
    }
}

class ReprWriter {
  public:
    explicit ReprWriter(bool ascii_only) : ascii_only_(ascii_only) {}

    std::string take(const Json& value) {
        write(value, 0);
        if (full()) {
            // Cut on a character boundary: the byte at the cut starts
            // the first character left out.
            std::size_t cut = REPR_MAX_BYTES;
            while (cut > 0 && (static_cast<unsigned char>(out_[cut]) & 0xC0) == 0x80)
                --cut;
            out_.resize(cut);
            out_ += "…";
        }
        return std::move(out_);
    }

  private:
    bool full() const { return out_.size() > REPR_MAX_BYTES; }

    void write(const Json& value, int depth) {
        if (full())
            return;
        if (value.is_string()) {
            write_text(value.get_ref<const std::string&>());
        } else if (value.is_array()) {
            if (depth >= REPR_MAX_DEPTH) {
                out_ += "[…]";
                return;
            }
            out_ += '[';
            bool first = true;
            for (const Json& item : value) {
                if (full())
                    return;
                out_ += first ? "" : ", ";
                first = false;
                write(item, depth + 1);
            }
            out_ += ']';
        } else if (value.is_object()) {
            if (depth >= REPR_MAX_DEPTH) {
                out_ += "{…}";
                return;
            }
            out_ += '{';
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (full())
                    return;
                out_ += first ? "" : ", ";
                first = false;
                write_text(key);
                out_ += ": ";
                write(member, depth + 1);
            }
            out_ += '}';
        } else {
            out_ += printed(value);
        }
    }

    void write_text(const std::string& text) {
        // Only the part that can still show is looked at.
        const QString decoded = QString::fromUtf8(
            text.data(), static_cast<qsizetype>(std::min(text.size(), REPR_MAX_BYTES + 1)));
        const bool has_single = decoded.contains(QLatin1Char('\''));
        const char quote = has_single && !decoded.contains(QLatin1Char('"')) ? '"' : '\'';
        out_ += quote;
        for (const char32_t code : decoded.toUcs4()) {
            if (full())
                return;
            if (code == static_cast<char32_t>(quote) || code == U'\\') {
                out_ += '\\';
                out_ += static_cast<char>(code);
            } else if (code == U'\n') {
                out_ += "\\n";
            } else if (code == U'\r') {
                out_ += "\\r";
            } else if (code == U'\t') {
                out_ += "\\t";
            } else if (code < 0x20 || code == 0x7F || (code >= 0x80 && ascii_only_) ||
                       !is_printable(code)) {
                append_escaped(out_, code);
            } else {
                out_ += QString::fromUcs4(&code, 1).toStdString();
            }
        }
        out_ += quote;
    }

    bool ascii_only_;
    std::string out_;
};

}  // namespace

std::string value_repr(const Json& value, bool ascii_only) {
    return ReprWriter(ascii_only).take(value);
}

std::string value_plain_text(const Json& value) {
    if (value.is_array() || value.is_object())
        return value_repr(value, false);
    return json_as_text(value);
}

}  // namespace pet::phrases
