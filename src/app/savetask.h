#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace talvora {

// Handle of one pending delayed call on the calling thread's event loop: the
// body runs once after the delay unless the task was cancelled first. Copies
// share the task. Cancelling stops the wait, so a cancelled task never runs
// its body; cancelling a task whose body already ran changes nothing.
class SaveTask
{
public:
    SaveTask() = default;

    // Waits on the monotonic clock with a precise (tolerance-free) timer.
    [[nodiscard]] static SaveTask start(std::chrono::milliseconds delay, std::function<void()> body);

    void cancel();
    [[nodiscard]] bool isCancelled() const;
    // Still waiting to run its body.
    [[nodiscard]] bool isPending() const;

    friend bool operator==(const SaveTask &a, const SaveTask &b) { return a.m_state == b.m_state; }

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace talvora
