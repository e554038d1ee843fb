#pragma once

#include <QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>

namespace Kinfolio {

namespace detail {

template <typename T, typename Awaitable>
QCoro::Task<void> runToEnd(
    Awaitable& awaitable, std::optional<T>& result, std::exception_ptr& error, bool& done, QEventLoop& loop)
{
    try {
        result.emplace(co_await awaitable);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

template <typename Awaitable>
QCoro::Task<void> runToEnd(Awaitable& awaitable, std::exception_ptr& error, bool& done, QEventLoop& loop)
{
    try {
        co_await awaitable;
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

} // namespace detail

/// Runs a coroutine to its end in a local event loop and returns its result or rethrows its error.
/// For the command line and tests only: the GUI never blocks like this. (QCoro::waitFor hangs when
/// the coroutine throws.)
template <typename T> T waitFor(QCoro::Task<T>&& task)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        auto runner = detail::runToEnd(task, error, done, loop);
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        auto runner = detail::runToEnd<T>(task, result, error, done, loop);
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

} // namespace Kinfolio
