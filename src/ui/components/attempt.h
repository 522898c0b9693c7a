#pragma once

// One request awaited with its failure already turned into the text a screen
// shows, so a view-model never writes try/co_await/catch around a request.

#include "model/error.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace talvora {

// What an awaited request ended with: exactly one of its value and the
// user-facing text of what it threw (see describeError).
template<typename T>
struct Attempt
{
    std::optional<T> value;
    std::optional<QString> error;
};

// A request without a value: only whether, and how, it failed.
template<>
struct Attempt<void>
{
    std::optional<QString> error;
};

// Awaits `task` and never throws. A task holding a lambda is made apart from
// this call: GCC 12 miscompiles a lambda temporary inside a co_await.
template<typename T>
[[nodiscard]] QCoro::Task<Attempt<T>> attempt(QCoro::Task<T> task)
{
    Attempt<T> outcome;
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome.value = co_await std::move(task);
    } catch (...) {
        outcome.error = describeError(std::current_exception());
    }
    co_return outcome;
}

} // namespace talvora
