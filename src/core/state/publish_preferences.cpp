/*
 * Loads and saves two groups of output choices through the preference store. The publish options
 * run over a table that ties each key to a member, which gives listing, loading and saving the
 * same order. The print format instead picks its keys by position from its key list. Loading
 * recovers key by key, whereas a save stops at the first failed write and leaves the keys before
 * it changed.
 */
#include "state/publish_preferences.h"

#include "services/directory/pdf_format.h"
#include "services/directory/publish_options.h"
#include "state/preference_store.h"

#include <QCoroFuture>

#include <array>

namespace {

using Flag = bool PublishOptions::*;

// Ties a stored key to the option it fills, through a pointer to member. A further choice needs a
// row in the table and a higher array count; the loops below pick it up unchanged.
struct Entry
{
    const char* key;
    Flag flag;
};

// clang-format off
constexpr std::array<Entry, 7> s_entries{{
    {"html_omit_dob", &PublishOptions::omitDateOfBirth},
    {"html_omit_phone", &PublishOptions::omitPhone},
    {"html_omit_address", &PublishOptions::omitAddress},
    {"html_omit_email", &PublishOptions::omitEmail},
    {"html_omit_photo", &PublishOptions::omitPhoto},
    {"html_omit_family", &PublishOptions::omitFamily},
    {"html_noindex", &PublishOptions::noIndex},
}};
// clang-format on

} // namespace

QStringList PublishPreferences::keys()
{
    QStringList names;
    for (const Entry& entry : s_entries)
        names.append(QString::fromLatin1(entry.key));
    return names;
}

PublishOptions PublishPreferences::load(PreferenceStore& store)
{
    PublishOptions options;
    for (const Entry& entry : s_entries) {
        try {
            // The fallback is read from the same member, which still holds its default because
            // each row fills a different one.
            options.*entry.flag = store.getBool(QString::fromLatin1(entry.key)).value_or(options.*entry.flag);
        } catch (const PreferenceError&) {
            // Keeps the default for this one choice.
        }
    }
    return options;
}

QCoro::Task<void> PublishPreferences::save(PreferenceStore& store, PublishOptions options)
{
    for (const Entry& entry : s_entries) {
        QFuture<void> writing = store.setBool(QString::fromLatin1(entry.key), options.*entry.flag);
        co_await writing;
    }
}

namespace {

QString printKey(const QString& output, const char* name)
{
    // Both arguments go in with one arg() call, so a percent sign in `output` is not taken for a
    // placeholder. For example, "whole" and "large_print" give "pdf_whole_large_print".
    return QStringLiteral("pdf_%1_%2").arg(output, QString::fromLatin1(name));
}

} // namespace

QStringList PrintFormatPreferences::keys(const QString& output)
{
    // load() and save() index this list: 0 is the paper, 1 the booklet, 2 the large print. A
    // change of order here has to be made there too.
    return {printKey(output, "paper"), printKey(output, "booklet"), printKey(output, "large_print")};
}

PdfPrintFormat PrintFormatPreferences::load(PreferenceStore& store, const QString& output)
{
    PdfPrintFormat format;
    const QStringList names = keys(output);
    try {
        if (const std::optional<QString> paper = store.getString(names[0]))
            format.paper = PdfPrintFormat::paperNamed(*paper).value_or(format.paper);
    } catch (const PreferenceError&) {
    }
    // Each pair carries a pointer into `format`, so writing through `flag` changes the result
    // itself, and a failing booklet key does not stop the large print key from being read.
    for (auto [key, flag] : {std::pair{names[1], &format.booklet}, std::pair{names[2], &format.largePrint}}) {
        try {
            *flag = store.getBool(key).value_or(*flag);
        } catch (const PreferenceError&) {
            // Keeps the default for this one choice.
        }
    }
    return format;
}

QCoro::Task<void> PrintFormatPreferences::save(PreferenceStore& store, QString output, PdfPrintFormat format)
{
    const QStringList names = keys(output);
    QFuture<void> paper = store.setString(names[0], PdfPrintFormat::paperName(format.paper));
    co_await paper;
    QFuture<void> booklet = store.setBool(names[1], format.booklet);
    co_await booklet;
    QFuture<void> largePrint = store.setBool(names[2], format.largePrint);
    co_await largePrint;
}
