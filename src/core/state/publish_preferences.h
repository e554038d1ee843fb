#pragma once

#include <QCoroTask>
#include <QStringList>

class PreferenceStore;
struct PublishOptions;

/// The publish options of the HTML directory as the preference store remembers them, one boolean key
/// per choice ("html_omit_dob", …, "html_noindex"). The passphrase of a locked page is never among them.
namespace PublishPreferences {

/// The keys, in the order save() writes them.
QStringList keys();
/// The options last saved; each key that is absent, or that the store cannot give as a boolean, keeps
/// its default (nothing left out): a damaged store must not stop a directory from being made.
PublishOptions load(PreferenceStore& store);
/// Writes every key in the order of keys(), each write awaited; a write that raises ends the save.
QCoro::Task<void> save(PreferenceStore& store, PublishOptions options);

} // namespace PublishPreferences
