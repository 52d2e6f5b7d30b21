#include "pet/chat/secret_store.h"

#include <functional>

#include <qt6keychain/keychain.h>
#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include "pet/base/logging.h"

namespace pet::chat {

namespace {

// A reference no one stores under: reading it tells a backend that
// answers (nothing stored) from one that is missing.
constexpr const char* PROBE_REF = "kyv-pet/availability-probe";

struct JobOutcome {
    QKeychain::Error error = QKeychain::OtherError;
    bool timed_out = false;
    QString text;
};

std::string error_kind(const JobOutcome& outcome) {
    if (outcome.timed_out) {
        return "Timeout";
    }
    switch (outcome.error) {
        case QKeychain::NoError:
            return "NoError";
        case QKeychain::EntryNotFound:
            return "EntryNotFound";
        case QKeychain::CouldNotDeleteEntry:
            return "CouldNotDeleteEntry";
        case QKeychain::AccessDeniedByUser:
            return "AccessDeniedByUser";
        case QKeychain::AccessDenied:
            return "AccessDenied";
        case QKeychain::NoBackendAvailable:
            return "NoBackendAvailable";
        case QKeychain::NotImplemented:
            return "NotImplemented";
        case QKeychain::OtherError:
            return "OtherError";
    }
    return "OtherError";
}

// Runs one keychain job to its end, bounded. The job deletes itself when
// it finishes, also after a timeout; the connection dies with the local
// loop, so a late finish touches nothing of this frame.
JobOutcome run_job(QKeychain::Job* job,
                   const std::function<void(QKeychain::Job*)>& on_finished = {}) {
    JobOutcome outcome;
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        finished = true;
        outcome.error = done->error();
        if (on_finished) {
            on_finished(done);
        }
        loop.quit();
    });
    QTimer::singleShot(SecretStore::JOB_TIMEOUT_MS, &loop, &QEventLoop::quit);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->start();
    if (!finished) {
        loop.exec();
    }
    outcome.timed_out = !finished;
    return outcome;
}

JobOutcome read_entry(const std::string& service, const std::string& ref) {
    auto* job = new QKeychain::ReadPasswordJob(QString::fromStdString(service));
    job->setKey(QString::fromStdString(ref));
    QString text;
    JobOutcome outcome = run_job(job, [&text](QKeychain::Job* done) {
        text = static_cast<QKeychain::ReadPasswordJob*>(done)->textData();
    });
    outcome.text = text;
    return outcome;
}

}  // namespace

SecretStore::SecretStore(std::string service_name) : service_name_(std::move(service_name)) {}

bool SecretStore::available() {
    if (available_) {
        return *available_;
    }
    // Jobs need an event loop; before the application object exists there
    // is none, so the question waits until there is.
    if (QCoreApplication::instance() == nullptr) {
        return false;
    }
    const JobOutcome probe = read_entry(service_name_, PROBE_REF);
    available_ = !probe.timed_out &&
                 (probe.error == QKeychain::NoError || probe.error == QKeychain::EntryNotFound);
    if (!*available_) {
        pet::log::warning(
            "凭据存储不可用（系统钥匙串没有可用后端）：API Key 只能留在内存里，重启后需要重新填写。"
            "可能原因：本机没有运行 Secret Service（如 gnome-keyring 或 KWallet）或会话总线不可用；"
            "或者系统钥匙串被禁用、被策略阻止。（" +
            error_kind(probe) + "）");
    }
    return *available_;
}

std::string SecretStore::get(const std::string& ref) {
    if (ref.empty() || !available()) {
        return {};
    }
    const JobOutcome outcome = read_entry(service_name_, ref);
    if (!outcome.timed_out && outcome.error == QKeychain::NoError) {
        return outcome.text.toStdString();
    }
    if (!outcome.timed_out && outcome.error == QKeychain::EntryNotFound) {
        return {};
    }
    pet::log::warning("读取凭据失败（" + ref + "）：" + error_kind(outcome));
    return {};
}

bool SecretStore::set(const std::string& ref, const std::string& value) {
    if (ref.empty() || !available()) {
        return false;
    }
    auto* job = new QKeychain::WritePasswordJob(QString::fromStdString(service_name_));
    job->setKey(QString::fromStdString(ref));
    job->setTextData(QString::fromStdString(value));
    const JobOutcome outcome = run_job(job);
    if (!outcome.timed_out && outcome.error == QKeychain::NoError) {
        return true;
    }
    pet::log::warning("保存凭据失败（" + ref + "）：" + error_kind(outcome));
    return false;
}

bool SecretStore::remove(const std::string& ref) {
    if (ref.empty() || !available()) {
        return false;
    }
    auto* job = new QKeychain::DeletePasswordJob(QString::fromStdString(service_name_));
    job->setKey(QString::fromStdString(ref));
    const JobOutcome outcome = run_job(job);
    if (!outcome.timed_out &&
        (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound)) {
        return true;
    }
    pet::log::warning("删除凭据失败（" + ref + "）：" + error_kind(outcome));
    return false;
}

}  // namespace pet::chat
