#include "pet/net/network_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <deque>
#include <mutex>

namespace pet::net {
namespace {

// Runs the queued jobs when it is sent its event. A plain posted event
// rather than a queued call: Qt hands an event over in its own code alone,
// which the thread sanitizer leaves out, where a queued call's slot object
// is built in ours.
class JobRunner : public QObject {
  protected:
    // Qt sends only our event here (the only one of a user type); the event
    // itself is not read, as Qt's hand-over of it is left out.
    void customEvent(QEvent*) override;
};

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

void JobRunner::customEvent(QEvent*) {
    run_jobs();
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
        network_context = new JobRunner;
        network_context->moveToThread(network_thread);
        QObject::connect(network_thread, &QThread::finished, network_context,
                         &QObject::deleteLater);
        network_thread->start();
        qAddPostRoutine(stop_network_thread);
    }
    jobs.push_back(std::move(job));
    if (!drain_posted) {
        drain_posted = true;
        QCoreApplication::postEvent(network_context, new QEvent(QEvent::User));
    }
    return true;
}

QObject* network_thread_context() {
    std::lock_guard lock(thread_mutex);
    return network_context;
}

}  // namespace pet::net
