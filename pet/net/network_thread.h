// The one thread on which the HTTP layer's Qt objects live. Callers block
// their own threads on what it reports, so a response may be read, closed
// and destroyed from any thread while its Qt objects stay on this one.
#pragma once

#include <functional>

class QObject;

namespace pet::net {

// Runs `job` on the network thread soon, in posting order. Starts the
// thread on first use; needs an application object. False when there is
// none (or it is being destroyed): then `job` never runs.
bool post_to_network_thread(std::function<void()> job);

// On the network thread only: the parent of its Qt objects, deleted with
// them when the application object goes.
QObject* network_thread_context();

}  // namespace pet::net
