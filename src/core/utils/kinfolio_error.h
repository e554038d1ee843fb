#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

/// The one error type of the project. Every failure that reaches a screen or the command line
/// is a KinfolioError (or derives from it) and carries a message fit to show to the user.
class KinfolioError : public std::exception
{
public:
    explicit KinfolioError(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

/// A failure reported by SQLite or by the data layer around it.
class DatabaseError : public KinfolioError
{
public:
    explicit DatabaseError(QString message, int sqliteCode = 0)
        : KinfolioError(std::move(message))
        , m_sqliteCode(sqliteCode)
    {
    }

    /// SQLite's extended result code, or 0 when the failure did not come from SQLite.
    int sqliteCode() const noexcept { return m_sqliteCode; }

private:
    int m_sqliteCode;
};

/// Text of any exception, for the places that show failures to the user.
QString errorText(const std::exception_ptr& error);
