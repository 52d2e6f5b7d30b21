#include "pet/agent_link/writer_book.h"

#include <algorithm>

#include "pet/agent_link/writer_state_fold.h"

namespace pet::agent_link {

bool is_busy_state(const QString& state) {
    return state == QLatin1String("thinking") || state == QLatin1String("working");
}

WriterBook::Entry* WriterBook::find(Table& table, const QString& agent, const QString& owner) {
    for (Entry& entry : table) {
        if (entry.agent == agent && entry.owner == owner) {
            return &entry;
        }
    }
    return nullptr;
}

const WriterBook::Entry* WriterBook::find(const Table& table, const QString& agent,
                                          const QString& owner) {
    for (const Entry& entry : table) {
        if (entry.agent == agent && entry.owner == owner) {
            return &entry;
        }
    }
    return nullptr;
}

std::optional<QString> WriterBook::set_state(const QString& agent, const QString& owner,
                                             const QString& state) {
    std::optional<QString> previous;
    if (Entry* entry = find(states_, agent, owner)) {
        previous = QString::fromStdString(entry->value);
        entry->value = state.toStdString();
        entry->seq = ++seq_;
        return previous;
    }
    states_.push_back(Entry{agent, owner, state.toStdString(), ++seq_});
    if (states_.size() > OWNER_RAW_MAX) {
        states_.erase(states_.begin(), states_.end() - OWNER_RAW_MAX);
    }
    return previous;
}

std::optional<QString> WriterBook::state_of(const QString& agent, const QString& owner) const {
    if (const Entry* entry = find(states_, agent, owner)) {
        return QString::fromStdString(entry->value);
    }
    return std::nullopt;
}

QString WriterBook::folded(const QString& agent) const {
    WriterStateEntry entries[OWNER_RAW_MAX];
    std::size_t count = 0;
    for (const Entry& entry : states_) {
        if (entry.agent == agent && count < OWNER_RAW_MAX) {
            entries[count++] = WriterStateEntry{entry.value, entry.seq};
        }
    }
    return QString::fromStdString(fold_writer_states({entries, count}));
}

bool WriterBook::has_writers(const QString& agent) const {
    return std::any_of(states_.begin(), states_.end(),
                       [&](const Entry& entry) { return entry.agent == agent; });
}

bool WriterBook::other_writer_busy(const QString& agent, const QString& owner) const {
    return std::any_of(states_.begin(), states_.end(), [&](const Entry& entry) {
        return entry.agent == agent && entry.owner != owner &&
               (entry.value == "thinking" || entry.value == "working");
    });
}

bool WriterBook::drop_state(const QString& agent, const QString& owner) {
    const auto it = std::find_if(states_.begin(), states_.end(), [&](const Entry& entry) {
        return entry.agent == agent && entry.owner == owner;
    });
    if (it == states_.end()) {
        return false;
    }
    states_.erase(it);
    return true;
}

void WriterBook::set_mark(WriterMark mark, const QString& agent, const QString& owner, bool on) {
    if (owner.isEmpty()) {
        return;
    }
    Table& table = marks(mark);
    Entry* entry = find(table, agent, owner);
    if (!on) {
        if (entry) {
            table.erase(table.begin() + (entry - table.data()));
        }
        return;
    }
    if (entry) {
        entry->seq = ++seq_;
        return;
    }
    table.push_back(Entry{agent, owner, {}, ++seq_});
    if (table.size() > OWNER_MARK_MAX) {
        table.erase(table.begin(), table.end() - OWNER_MARK_MAX);
    }
}

bool WriterBook::has_mark(WriterMark mark, const QString& agent, const QString& owner) const {
    return find(marks(mark), agent, owner) != nullptr;
}

bool WriterBook::agent_has_marks(WriterMark mark, const QString& agent) const {
    const Table& table = marks(mark);
    return std::any_of(table.begin(), table.end(),
                       [&](const Entry& entry) { return entry.agent == agent; });
}

void WriterBook::drop_marks(const QString& agent, const std::optional<QString>& owner) {
    for (Table* table : {&alerts_, &errors_}) {
        std::erase_if(*table, [&](const Entry& entry) {
            return entry.agent == agent && (!owner || entry.owner == *owner);
        });
    }
}

void WriterBook::forget_agent(const QString& agent) {
    drop_marks(agent);
    std::erase_if(states_, [&](const Entry& entry) { return entry.agent == agent; });
}

}  // namespace pet::agent_link
