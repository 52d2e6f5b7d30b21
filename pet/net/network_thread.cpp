#include "pet/net/network_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <mutex>

namespace pet::net {
namespace {

std::mutex thread_mutex;
QThread* network_thread = nullptr;
QObject* network_context = nullptr;

// Called by the application object's destructor: the thread ends before Qt
// Network's own globals go, and jobs posted afterwards are refused.
void stop_network_thread() {
    QThread* thread = nullptr;
    {
        std::lock_guard lock(thread_mutex);
        thread = network_thread;
        network_thread = nullptr;
        network_context = nullptr;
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
    return QMetaObject::invokeMethod(network_context, std::move(job), Qt::QueuedConnection);
}

}  // namespace pet::net
