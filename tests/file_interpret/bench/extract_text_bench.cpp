// The cost of reading a huge dropped log for an interpretation: only the
// character budget may be read, whatever the file's size. The log is made
// in a fresh temporary folder and removed afterwards.
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "pet/file_interpret/interpret_files.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    long megabytes = 300;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--megabytes") == 0) {
            megabytes = std::atol(argv[++i]);
        } else if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::atoi(argv[++i]);
        }
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString log = folder.filePath(QStringLiteral("huge.log"));
    {
        std::ofstream out(log.toStdString(), std::ios::binary);
        const std::string line =
            "2026-12-17T19:00:00 INFO 服务 worker-7 处理请求 id=0123456789 耗时 12ms ok\r\n";
        const long long target = megabytes * 1024LL * 1024LL;
        for (long long written = 0; written < target;
             written += static_cast<long long>(line.size())) {
            out << line;
        }
    }
    std::printf("log: %ld MB, budget %lld characters\n", megabytes,
                static_cast<long long>(pet::file_interpret::MAX_TEXT_CHARS));
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const pet::file_interpret::ExtractedText text = pet::file_interpret::extract_text({log});
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        std::printf("round %d: %.2f ms, %lld bytes read, %lld characters of content\n", round + 1,
                    ms, static_cast<long long>(text.bytes_read),
                    static_cast<long long>(text.content.size()));
    }
    return 0;
}
