// Random templates over random values: the renderer never throws or
// crashes, and its result stays within the bubble's limit whatever the
// formats ask for. The seed is fixed so that a failure repeats.
#include <random>

#include <gtest/gtest.h>

#include "pet/base/text_chars.h"
#include "pet/phrases/template_renderer.h"

namespace pet::phrases {
namespace {

class Fuzz {
  public:
    explicit Fuzz(unsigned seed) : random_(seed) {}

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    std::string template_text() {
        static const char* const PIECES[] = {
            "{",   "}",   "{{", "}}", "name", "v",   "payload", "data", ".", "[",  "]", "0",
            "1",   "!",   "r",  "a",  "s",    ":",   ">",       "<",    "^", "=",  "9", "999999",
            ",",   "_",   "d",  "x",  "f",    "e",   "g",       "%",    "c", "z",  "#", "+",
            "-",   " ",   "  ", "'",  "\"",   "（",  "）",      "()",   "`", "你", "😀", ".256",
            "256", "257", "\n", "k",  "k-2",  "[0]", "['k']",   "{v}",  "n"};
        std::string text;
        const int count = below(24);
        for (int i = 0; i < count; ++i)
            text += PIECES[below(std::size(PIECES))];
        return text;
    }

    Json value(int depth) {
        switch (below(depth > 4 ? 6 : 9)) {
            case 0:
                return nullptr;
            case 1:
                return below(2) == 0;
            case 2:
                return static_cast<std::int64_t>(random_()) - (1LL << 31);
            case 3: {
                static const double FLOATS[] = {0.0,
                                                -0.0,
                                                1.5,
                                                -2.25,
                                                1e300,
                                                -1e-300,
                                                std::numeric_limits<double>::quiet_NaN(),
                                                std::numeric_limits<double>::infinity()};
                return FLOATS[below(std::size(FLOATS))];
            }
            case 4:
                return std::string(below(3) == 0 ? 3000 : below(6), "ab你'\"\n"[below(6)]);
            case 5:
                return json::make_big_integer("-123456789012345678901234567890");
            case 6:
            case 7: {
                Json map = Json::object();
                for (const char* key : {"k", "k-2", "0", "name"}) {
                    if (below(2))
                        map[key] = value(depth + 1);
                }
                return map;
            }
            default: {
                Json list = Json::array();
                const int count = below(4);
                for (int i = 0; i < count; ++i)
                    list.push_back(value(depth + 1));
                return list;
            }
        }
    }

  private:
    std::mt19937 random_;
};

TEST(RenderTemplateFuzz, RandomTemplatesRenderWithinTheLimit) {
    Fuzz fuzz(20261215);
    for (int round = 0; round < 20000; ++round) {
        Json values = Json::object();
        for (const char* name : {"name", "v", "n", "k", "payload"}) {
            if (fuzz.below(3))
                values[name] = fuzz.value(0);
        }
        std::set<std::string> autohide;
        for (const char* name : {"name", "v", "payload", "data"}) {
            if (fuzz.below(2))
                autohide.insert(name);
        }
        const std::string text = fuzz.template_text();
        SCOPED_TRACE(text);
        QString rendered;
        ASSERT_NO_THROW(rendered = render_template(QString::fromStdString(text), values, autohide));
        ASSERT_LE(text::char_count(rendered), RENDERED_MAX_CHARS + 1);
    }
}

}  // namespace
}  // namespace pet::phrases
