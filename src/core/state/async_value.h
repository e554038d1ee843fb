#pragma once

#include <QObject>
#include <QString>

#include <exception>
#include <optional>

/// The state of an asynchronous shared value.
enum class AsyncState { Loading, Data, Error };

/// The signal of every AsyncValue (a template cannot declare signals itself).
class AsyncValueSignals : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    /// Fires on every transition: loaded, failed to load, published.
    void changed();
};

/// A shared value that is loading, holds data or failed to load. It loads on the first call of
/// build(); publish() replaces it once a change has been stored. Readers that need a value while
/// there is none take current(), which falls back to the value given at construction.
template <typename T> class AsyncValue : public AsyncValueSignals
{
public:
    /// Loads the value once (load() of the subclass); later calls do nothing. A load that throws
    /// leaves the state Error with the exception's text.
    void build()
    {
        if (m_built)
            return;
        m_built = true;
        try {
            m_value = load();
            m_state = AsyncState::Data;
        } catch (const std::exception& e) {
            m_error = QString::fromUtf8(e.what());
            m_state = AsyncState::Error;
        }
        Q_EMIT changed();
    }

    AsyncState state() const { return m_state; }
    /// The loaded or published value, if there is one.
    std::optional<T> value() const { return m_value; }
    /// The value, or the fallback while there is none.
    T current() const { return m_value.value_or(m_fallback); }
    QString errorText() const { return m_error; }

protected:
    AsyncValue(T fallback, QObject* parent)
        : AsyncValueSignals(parent)
        , m_fallback(std::move(fallback))
    {
    }

    /// Reads the stored value; throws when it cannot be read.
    virtual T load() = 0;

    /// Makes `value` the data (after it has been stored): a later build() no longer loads.
    void publish(T value)
    {
        m_built = true;
        m_value = std::move(value);
        m_state = AsyncState::Data;
        m_error.clear();
        Q_EMIT changed();
    }

private:
    T m_fallback;
    bool m_built = false;
    AsyncState m_state = AsyncState::Loading;
    std::optional<T> m_value;
    QString m_error;
};
