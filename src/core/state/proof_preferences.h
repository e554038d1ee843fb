#pragma once

#include "services/directory/proof_message.h"

#include <QCoroTask>

class PreferenceStore;

/// The office's message on the proof sheets as the preference store remembers it: the text
/// ("proof_message") and the return-by day ("proof_return_by", "yyyy-MM-dd"; empty for none).
namespace ProofPreferences {

/// The message last saved. A key that is absent, or that the store cannot give, keeps its default
/// (the standard text, no return-by day): a damaged store must not stop the sheets from being made.
ProofMessage load(PreferenceStore& store);
/// Writes the text, then the day, each write awaited; a write that raises ends the save.
QCoro::Task<void> save(PreferenceStore& store, ProofMessage message);

} // namespace ProofPreferences
