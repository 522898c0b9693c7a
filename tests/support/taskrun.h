#pragma once

// Driving a coroutine task to its end from a test function, keeping what it
// threw. QCoro::waitFor alone never returns for a task that throws, and a
// helper that swallows errors hides the failure a test is looking for.

#include "model/error.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace talvora::test {

inline constexpr std::chrono::milliseconds defaultTaskDeadline = std::chrono::seconds(60);

// What a task ended with: its value (`done` for a task without one), or what
// it threw. A task still running at its deadline has `ended` false and an
// error saying so, so a check on `error` alone never passes by mistake.
template<typename T>
struct Outcome
{
    std::optional<T> value;
    std::exception_ptr error;
    bool ended = false;

    // The error's user-facing text; empty when the task gave its value.
    [[nodiscard]] QString failure() const { return error ? describeError(error) : QString(); }
};

template<>
struct Outcome<void>
{
    bool done = false;
    std::exception_ptr error;
    bool ended = false;

    [[nodiscard]] QString failure() const { return error ? describeError(error) : QString(); }
};

namespace detail {

template<typename T>
QCoro::Task<> record(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome->done = true;
        } else {
            outcome->value = co_await task;
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->ended = true;
}

} // namespace detail

// Starts the task; it runs while the event loop does (see finish).
template<typename T>
[[nodiscard]] std::shared_ptr<Outcome<T>> startTask(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    detail::record(std::move(task), outcome);
    return outcome;
}

// Runs the event loop until the started task has ended or the deadline has
// passed; whether it ended.
template<typename T>
bool finish(const std::shared_ptr<Outcome<T>> &outcome, std::chrono::milliseconds deadline = defaultTaskDeadline)
{
    const QDeadlineTimer timer(deadline);
    while (!outcome->ended && !timer.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    if (!outcome->ended && !outcome->error)
        outcome->error = std::make_exception_ptr(std::runtime_error("the task did not end before its deadline"));
    return outcome->ended;
}

// Runs the task to its end (or its deadline): its value or its error.
template<typename T>
[[nodiscard]] Outcome<T> runToEnd(QCoro::Task<T> task, std::chrono::milliseconds deadline = defaultTaskDeadline)
{
    const auto outcome = startTask(std::move(task));
    finish(outcome, deadline);
    return *outcome;
}

} // namespace talvora::test
