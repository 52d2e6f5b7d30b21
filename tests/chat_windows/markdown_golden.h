// The HTML that the renderer writes for a case is pinned in
// golden/<case>.html: Qt's export differs between Qt builds, and the
// renderer's rewrites match Qt 6.4's forms exactly. After a deliberate
// change, PET_UPDATE_GOLDEN=1 rewrites the files from the current output.
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <QtCore/QFile>
#include <QtCore/QString>

namespace pet::chat_windows::testing {

inline QString golden_path(const std::string& name) {
    const char* root = std::getenv("PET_TEST_SOURCE_DIR");
    return QString::fromUtf8(root ? root : ".") + QStringLiteral("/tests/chat_windows/golden/") +
           QString::fromStdString(name) + QStringLiteral(".html");
}

inline void expect_golden(const std::string& name, const QString& html) {
    QFile file(golden_path(name));
    if (std::getenv("PET_UPDATE_GOLDEN")) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            << file.fileName().toStdString();
        file.write(html.toUtf8());
        return;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly))
        << "no golden file " << file.fileName().toStdString();
    EXPECT_EQ(QString::fromUtf8(file.readAll()).toStdString(), html.toStdString());
}

}  // namespace pet::chat_windows::testing
