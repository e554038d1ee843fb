/*
 * Stores the proof message under two keys and reads it back, with a separate guard for each key.
 */
#include "state/proof_preferences.h"

#include "state/preference_store.h"
#include "utils/dob_format.h"

#include <QCoroFuture>

namespace {

const QString s_textKey = QStringLiteral("proof_message");
const QString s_returnByKey = QStringLiteral("proof_return_by");

} // namespace

ProofMessage ProofPreferences::load(PreferenceStore& store)
{
    ProofMessage message;
    try {
        if (const std::optional<QString> text = store.getString(s_textKey))
            message.text = *text;
    } catch (const PreferenceError&) {
        // Keeps the standard text.
    }
    try {
        if (const std::optional<QString> day = store.getString(s_returnByKey))
            message.returnBy = readIsoDate(*day);
    } catch (const PreferenceError&) {
        // No return-by day.
    }
    return message;
}

// The message is taken by value, so the coroutine still has it after suspending; the store is a
// reference and must outlive the task.
QCoro::Task<void> ProofPreferences::save(PreferenceStore& store, ProofMessage message)
{
    QFuture<void> text = store.setString(s_textKey, message.text);
    co_await text;
    // A missing day is written as empty text, so a day saved earlier is replaced rather than left
    // in the store.
    QFuture<void> day = store.setString(s_returnByKey, message.returnBy ? isoDateText(*message.returnBy) : QString());
    co_await day;
}
