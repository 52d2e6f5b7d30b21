#include "pet/menu/quick_launch_launcher.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTextStream>

#include "pet/base/path_checks.h"
#include "pet/menu/external_opener.h"

namespace pet::menu {
namespace {

QuickLaunchPlan refused(const QString& why) {
    QuickLaunchPlan plan;
    plan.refusal = why;
    return plan;
}

QuickLaunchPlan opened(const QUrl& url) {
    QuickLaunchPlan plan;
    plan.way = QuickLaunchWay::open_url;
    plan.url = url;
    return plan;
}

QuickLaunchPlan started(QStringList command) {
    QuickLaunchPlan plan;
    plan.way = QuickLaunchWay::start_program;
    plan.program = command.takeFirst();
    plan.arguments = command;
    return plan;
}

// Field codes stand for files, addresses or the icon the launcher would
// pass; the menu passes none of them.
QStringList without_field_codes(const QStringList& words) {
    static const QRegularExpression code(QStringLiteral("%[fFuUdDnNvmick]"));
    QStringList kept;
    for (QString word : words) {
        if (code.match(word).hasMatch() && code.match(word).capturedLength() == word.size()) {
            continue;
        }
        word.replace(code, QString());
        word.replace(QStringLiteral("%%"), QStringLiteral("%"));
        kept << word;
    }
    return kept;
}

}  // namespace

QStringList desktop_entry_command(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    QTextStream in(&file);
    bool in_entry = false;
    QString type;
    QString exec;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            in_entry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (!in_entry || equals < 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Type")) {
            type = value;
        } else if (key == QLatin1String("Exec")) {
            exec = value;
        }
    }
    if (type != QLatin1String("Application") || exec.isEmpty()) {
        return {};
    }
    return without_field_codes(QProcess::splitCommand(exec));
}

QuickLaunchPlan plan_quick_launch(const QuickLaunchEntry& entry, const QString& browser_home) {
    if (entry.kind == QLatin1String(DEFAULT_BROWSER_KIND)) {
        return opened(QUrl(browser_home));
    }
    const QString path =
        QString::fromStdString(pet::expand_home(entry.path.trimmed().toStdString()).string());
    if (path.isEmpty()) {
        return refused(QStringLiteral("empty path"));
    }
    const QFileInfo info(path);
    if (info.isRelative()) {
        return refused(QStringLiteral("relative path"));
    }
    if (!info.exists()) {
        return refused(QStringLiteral("no such file"));
    }
    if (info.isDir()) {
        return opened(QUrl::fromLocalFile(info.absoluteFilePath()));
    }
    if (!info.isFile()) {
        return refused(QStringLiteral("not a regular file"));
    }
    if (info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0) {
        const QStringList command = desktop_entry_command(info.absoluteFilePath());
        if (command.isEmpty()) {
            return refused(QStringLiteral("desktop entry without an application command"));
        }
        return started(command);
    }
    if (info.isExecutable()) {
        return started({info.absoluteFilePath()});
    }
    return opened(QUrl::fromLocalFile(info.absoluteFilePath()));
}

QuickLaunchOutcome launch_quick_app(const QuickLaunchEntry& entry, const QString& browser_home) {
    const QuickLaunchPlan plan = plan_quick_launch(entry, browser_home);
    switch (plan.way) {
        case QuickLaunchWay::open_url:
            if (external_opener().open_url(plan.url)) {
                return {true, {}};
            }
            return {false, QStringLiteral("no handler accepted ") + plan.url.toString()};
        case QuickLaunchWay::start_program:
            if (external_opener().start_detached(plan.program, plan.arguments)) {
                return {true, {}};
            }
            return {false, QStringLiteral("could not start ") + plan.program};
        case QuickLaunchWay::refuse:
            break;
    }
    return {false, plan.refusal};
}

}  // namespace pet::menu
