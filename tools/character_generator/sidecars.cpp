#include "sidecars.h"

#include <cmath>

#include <QDir>
#include <QFile>
#include <nlohmann/json.hpp>

#include "animation.h"

namespace chargen {

namespace {

using Json = nlohmann::ordered_json;

QString write_json(const QString& path, const Json& doc) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return QStringLiteral("cannot write ") + path;
    }
    const std::string text = doc.dump(2) + "\n";
    f.write(text.data(), static_cast<qint64>(text.size()));
    return {};
}

std::string utf8(const QString& s) {
    return s.toStdString();
}

const AnimationSpec& spec_named(const char* name) {
    for (const AnimationSpec& s : all_animations()) {
        if (s.name == QString::fromUtf8(name)) {
            return s;
        }
    }
    throw std::runtime_error(name);
}

// Rounds to a number of decimals so that the JSON shows short numbers.
double round_to(double v, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

}  // namespace

QRect measure_body_box() {
    const AnimationSpec& idle = spec_named("待机呼吸休闲");
    int x1 = CANVAS_W, y1 = CANVAS_H, x2 = 0, y2 = 0;
    for (int i = 0; i < idle.frames; ++i) {
        const QImage img = render_frame(idle, i);
        for (int y = 0; y < img.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                if (qAlpha(row[x]) > 128) {
                    x1 = std::min(x1, x);
                    x2 = std::max(x2, x + 1);
                    y1 = std::min(y1, y);
                    y2 = std::max(y2, y + 1);
                }
            }
        }
    }
    // The box stands on the feet line: the pet is on the floor when the
    // box's bottom edge is.
    y2 = static_cast<int>(FEET_Y);
    return QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1));
}

QString write_sidecars(const QString& character_dir, const QRect& box) {
    QDir().mkpath(character_dir);
    const auto& specs = all_animations();
    Json manifest = Json::object();
    manifest["name"] = "vurodadu";
    manifest["body_box"] = Json::array({box.left(), box.top(), box.right() + 1, box.bottom() + 1});
    manifest["idle"] = utf8(specs[0].name);
    manifest["turn"] = utf8(specs[1].name);
    manifest["moves"] =
        Json::array({utf8(specs[2].name), utf8(specs[3].name), utf8(specs[4].name)});
    manifest["clicks"] =
        Json::array({utf8(specs[5].name), utf8(specs[6].name), utf8(specs[7].name)});
    manifest["drag"] = utf8(specs[8].name);
    if (QString err = write_json(character_dir + "/manifest.json", manifest); !err.isEmpty()) {
        return err;
    }

    // Strides and per-frame progress of each move: the body advances only
    // as far as the planted foot pushes it, so the feet never slide.
    Json strides = Json::object();
    for (const AnimationSpec& s : specs) {
        if (!s.gait) {
            continue;
        }
        const int n = s.frames;
        const double last = clip_progress(s, static_cast<double>(n - 1) / n);
        Json curve = Json::array();
        for (int i = 0; i < n; ++i) {
            double v =
                i == 0 ? 0.0
                       : (i == n - 1 ? 1.0 : clip_progress(s, static_cast<double>(i) / n) / last);
            curve.push_back(round_to(std::clamp(v, 0.0, 1.0), 4));
        }
        // Rounding may not break the order.
        for (size_t i = 1; i < curve.size(); ++i) {
            if (curve[i].get<double>() < curve[i - 1].get<double>()) {
                curve[i] = curve[i - 1];
            }
        }
        Json entry = Json::object();
        entry["stride"] = round_to(s.gait->stride * last, 1);
        entry["curve"] = curve;
        strides[utf8(s.name)] = entry;
    }
    if (QString err = write_json(character_dir + "/videos/move_strides.json", strides);
        !err.isEmpty()) {
        return err;
    }

    Json no_mirror = Json::array();
    for (const AnimationSpec& s : specs) {
        if (s.shows_writing) {
            no_mirror.push_back(utf8(s.name));
        }
    }
    Json text = Json::object();
    text["no_mirror"] = no_mirror;
    return write_json(character_dir + "/videos/text_clips.json", text);
}

}  // namespace chargen
