// What a send with two 10 MB images costs the GUI thread: the composer's
// attachment names, its attachment text, the images read and encoded as
// request parts, and the clearing of the attachments, as the chat window
// does them before the request leaves. Target: under 150 ms. Run by hand,
// never by CTest:
//   build/tests/chat_windows/bench/attachment_send_bench [--rounds N]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include "pet/chat_windows/attachment_rules.h"
#include "pet/chat_windows/chat_composer.h"

namespace {

using namespace pet::chat_windows::modern;

QString write_image(const QString& dir, const char* name) {
    const QString path = dir + QLatin1Char('/') + QLatin1String(name);
    std::string bytes(static_cast<std::size_t>(MAX_IMAGE_BYTES), '\0');
    std::mt19937 random(static_cast<unsigned>(std::strlen(name)));
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    std::ofstream(path.toStdString(), std::ios::binary)
        .write(bytes.data(), static_cast<long>(bytes.size()));
    return path;
}

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    int rounds = 10;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    QTemporaryDir dir;
    // Clearing asks the clipboard cache about each file: keep it out of the
    // user's own cache folder.
    qputenv("XDG_CACHE_HOME", dir.path().toLocal8Bit());
    const QStringList images = {write_image(dir.path(), "first.png"),
                                write_image(dir.path(), "second.jpg")};
    std::vector<double> stalls;
    std::vector<double> text_ms;
    std::vector<double> parts_ms;
    std::vector<double> clear_ms;
    std::vector<double> cpu_ms;
    std::size_t payload_bytes = 0;
    for (int round = 0; round < rounds; ++round) {
        ChatComposer composer;
        composer.add_attachments(images);
        if (composer.attachment_paths().size() != 2) {
            std::fprintf(stderr, "the images were not attached\n");
            return 1;
        }
        const double cpu_start = thread_cpu_ms();
        QElapsedTimer timer;
        timer.start();
        const QStringList names = composer.attachment_names();
        const QString prompt = composer.attachment_prompt();
        const qint64 text_done = timer.nsecsElapsed();
        const auto parts = composer.image_payloads();
        const qint64 parts_done = timer.nsecsElapsed();
        composer.clear_attachments();
        const qint64 all_done = timer.nsecsElapsed();
        stalls.push_back(static_cast<double>(all_done) / 1e6);
        cpu_ms.push_back(thread_cpu_ms() - cpu_start);
        text_ms.push_back(static_cast<double>(text_done) / 1e6);
        parts_ms.push_back(static_cast<double>(parts_done - text_done) / 1e6);
        clear_ms.push_back(static_cast<double>(all_done - parts_done) / 1e6);
        payload_bytes = 0;
        for (const auto& part : parts)
            payload_bytes += part["image_url"]["url"].get_ref<const std::string&>().size();
        (void)names;
        (void)prompt;
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::printf("send with two 10 MB images: %zu bytes of data addresses\n", payload_bytes);
    std::printf("GUI stall over %d rounds: median %.1f ms, worst %.1f ms (target < 150 ms)\n",
                rounds, median(stalls), *std::max_element(stalls.begin(), stalls.end()));
    std::printf("  median CPU time of the GUI thread %.1f ms (wall time grows on a busy machine)\n",
                median(cpu_ms));
    std::printf("  median parts: names and text %.1f ms, image parts %.1f ms, clearing %.1f ms\n",
                median(text_ms), median(parts_ms), median(clear_ms));
    return 0;
}
