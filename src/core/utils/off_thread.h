#pragma once

#include <QFuture>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <type_traits>

/// Runs `work` on the thread pool. Unlike a plain QtConcurrent::run, any exception it throws reaches
/// the future unchanged (QtConcurrent wraps everything but QException into QUnhandledException,
/// which would lose the message meant for the user).
template <typename Work> auto runOffThread(Work work) -> QFuture<std::invoke_result_t<Work>>
{
    using Result = std::invoke_result_t<Work>;
    return QtConcurrent::run([work = std::move(work)](QPromise<Result>& promise) mutable {
        try {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                promise.addResult(work());
        } catch (...) {
            promise.setException(std::current_exception());
        }
    });
}
