#pragma once

#include <QDate>
#include <QString>

#include <optional>

/// What the office says at the top of every proof sheet: its own words and the day the sheets should
/// be back by. Kept in the preferences; the sheets add the organisation name and the date printed.
struct ProofMessage
{
    QString text = defaultText();
    std::optional<QDate> returnBy;

    bool operator==(const ProofMessage&) const = default;

    /// The words a new installation starts with.
    static QString defaultText()
    {
        return QStringLiteral("This is the entry of your family as it will appear in our directory. Please check "
                              "every field, write any correction in the space beside it, and send the sheet "
                              "back to the office, even when nothing needs to change.");
    }
};
