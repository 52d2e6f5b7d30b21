// The per-writer bookkeeping of the link manager: each writer's latest
// state and its attention and failure marks, bounded so that long runs
// with many host restarts cannot grow it. Plain values, GUI thread.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pet::agent_link {

enum class WriterMark { Alert, Error };

class WriterBook {
  public:
    static constexpr std::size_t OWNER_RAW_MAX = 128;
    static constexpr std::size_t OWNER_MARK_MAX = 128;

    // Stores the writer's state; gives its previous one.
    std::optional<QString> set_state(const QString& agent, const QString& owner,
                                     const QString& state);
    std::optional<QString> state_of(const QString& agent, const QString& owner) const;
    // The agent's writers folded; empty without writers.
    QString folded(const QString& agent) const;
    bool has_writers(const QString& agent) const;
    // Another writer of the agent is thinking or working.
    bool other_writer_busy(const QString& agent, const QString& owner) const;
    // True when the writer had a state.
    bool drop_state(const QString& agent, const QString& owner);

    // Nothing for an empty owner: marks belong to named writers.
    void set_mark(WriterMark mark, const QString& agent, const QString& owner, bool on);
    bool has_mark(WriterMark mark, const QString& agent, const QString& owner) const;
    bool agent_has_marks(WriterMark mark, const QString& agent) const;
    // Every writer's marks of the agent when no owner is given.
    void drop_marks(const QString& agent, const std::optional<QString>& owner = std::nullopt);
    // Every state and mark of the agent.
    void forget_agent(const QString& agent);

    std::size_t state_count() const { return states_.size(); }

  private:
    struct Entry {
        QString agent;
        QString owner;
        std::string value;  // the state word; unused for marks
        std::uint64_t seq = 0;
    };
    using Table = std::vector<Entry>;  // in order of first insertion

    static Entry* find(Table& table, const QString& agent, const QString& owner);
    static const Entry* find(const Table& table, const QString& agent, const QString& owner);
    Table& marks(WriterMark mark) { return mark == WriterMark::Alert ? alerts_ : errors_; }
    const Table& marks(WriterMark mark) const {
        return mark == WriterMark::Alert ? alerts_ : errors_;
    }

    Table states_;
    Table alerts_;
    Table errors_;
    // One counter over states and marks: it orders folding ties.
    std::uint64_t seq_ = 0;
};

bool is_busy_state(const QString& state);

}  // namespace pet::agent_link
