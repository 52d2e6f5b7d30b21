#include "pet/net/network_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <deque>
#include <mutex>

namespace pet::net {
namespace {

// Jobs travel through this queue rather than inside Qt's posted events, so
// that what a job carries is handed over under a lock of ours.
std::mutex thread_mutex;
QThread* network_thread = nullptr;
QObject* network_context = nullptr;
std::deque<std::function<void()>> jobs;
bool drain_posted = false;

void run_jobs() {
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard lock(thread_mutex);
            if (jobs.empty()) {
                drain_posted = false;
                return;
            }
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        job();
    }
}

// Called by the application object's destructor: the thread ends before Qt
// Network's own globals go, and jobs posted afterwards are refused.
void stop_network_thread() {
    QThread* thread = nullptr;
    {
        std::lock_guard lock(thread_mutex);
        thread = network_thread;
        network_thread = nullptr;
        network_context = nullptr;
        jobs.clear();
        drain_posted = false;
    }
    if (thread != nullptr) {
        thread->quit();
        thread->wait();
        delete thread;
    }
}

}  // namespace

bool post_to_network_thread(std::function<void()> job) {
    std::lock_guard lock(thread_mutex);
    if (network_thread == nullptr) {
        if (QCoreApplication::instance() == nullptr || QCoreApplication::closingDown()) {
            return false;
        }
        network_thread = new QThread;
        network_thread->setObjectName("pet-http");
        network_context = new QObject;
        network_context->moveToThread(network_thread);
        QObject::connect(network_thread, &QThread::finished, network_context,
                         &QObject::deleteLater);
        network_thread->start();
        qAddPostRoutine(stop_network_thread);
    }
    jobs.push_back(std::move(job));
    if (!drain_posted) {
        drain_posted = true;
        QMetaObject::invokeMethod(
            network_context, [] { run_jobs(); }, Qt::QueuedConnection);
    }
    return true;
}

QObject* network_thread_context() {
    std::lock_guard lock(thread_mutex);
    return network_context;
}

}  // namespace pet::net
