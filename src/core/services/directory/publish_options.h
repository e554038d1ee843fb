#pragma once

#include <QString>
#include <QStringList>

#include <optional>

/// What an HTML directory leaves out before it is published on a web site. A left-out field is not
/// written at all (not hidden), so neither the page's bytes nor its search hold it. The default leaves
/// out nothing and adds nothing: the page is the full directory.
struct PublishOptions
{
    bool omitDateOfBirth = false; ///< the family tables' DOB column
    bool omitPhone = false; ///< members' and family members' phone numbers
    bool omitAddress = false;
    bool omitEmail = false;
    bool omitPhoto = false; ///< every card shows the "No Photo" box
    bool omitFamily = false; ///< the family tables (and family names in the search)
    bool noIndex = false; ///< asks search engines not to index the page or follow its links

    bool operator==(const PublishOptions&) const = default;

    /// The names of the fields that can be left out, as the command line takes them.
    static QStringList omittableNames()
    {
        return {QStringLiteral("dob"), QStringLiteral("phone"), QStringLiteral("address"), QStringLiteral("email"),
            QStringLiteral("photo"), QStringLiteral("family")};
    }

    /// Leaves out the field called `name` (one of omittableNames()); false for an unknown name.
    bool omit(const QString& name)
    {
        bool* const flags[] = {&omitDateOfBirth, &omitPhone, &omitAddress, &omitEmail, &omitPhoto, &omitFamily};
        const qsizetype index = omittableNames().indexOf(name);
        if (index < 0)
            return false;
        *flags[index] = true;
        return true;
    }
};
