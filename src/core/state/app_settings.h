#pragma once

#include <QString>

#include <optional>

/// The three user settings. Immutable; change one field with copyWith.
struct AppSettings
{
    QString orgName = QStringLiteral("My Organization");
    bool darkMode = false;
    QString dateFormat = QStringLiteral("dd/MM/yyyy");

    AppSettings copyWith(std::optional<QString> orgName = std::nullopt, std::optional<bool> darkMode = std::nullopt,
        std::optional<QString> dateFormat = std::nullopt) const
    {
        return {
            orgName.value_or(this->orgName), darkMode.value_or(this->darkMode), dateFormat.value_or(this->dateFormat)};
    }

    bool operator==(const AppSettings&) const = default;

    /// The shared default value: what a fresh store loads and what readers use while there is none.
    static const AppSettings& defaults()
    {
        static const AppSettings value;
        return value;
    }
};
