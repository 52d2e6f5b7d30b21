// The small carrier a monitor sends the link manager for a state or tool
// change. Not the agent event record of agent_event_protocol.h, which
// shares the name: code always names the namespace with the type.
#pragma once

#include <QMetaType>
#include <QString>

namespace pet::agent_link {

enum class AgentEventKind { State, Tool };

struct AgentEvent {
    QString agent;  // the monitor's agent key
    AgentEventKind kind = AgentEventKind::State;
    // The monitor start that produced it: the manager drops events of an
    // earlier start.
    int gen = 0;
    QString state;  // for a state change
    QString tool;   // for a tool activity
    QString owner;  // the writer, empty where a channel has no writers
};

}  // namespace pet::agent_link

Q_DECLARE_METATYPE(pet::agent_link::AgentEvent)
