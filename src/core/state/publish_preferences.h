#pragma once

#include <QCoroTask>
#include <QStringList>

class PreferenceStore;
struct PdfPrintFormat;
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

/// The print format of one printed directory as the preference store remembers it, each output on
/// its own: "pdf_<output>_paper" ("a4" or "letter"), "pdf_<output>_booklet" and
/// "pdf_<output>_large_print", where `output` names the directory ("whole", "regionwise").
namespace PrintFormatPreferences {

/// The keys of `output`, in the order save() writes them.
QStringList keys(const QString& output);
/// The format last saved for `output`; each key that is absent or unreadable keeps its default (A4,
/// no booklet, normal print).
PdfPrintFormat load(PreferenceStore& store, const QString& output);
/// Writes every key of `output`, each write awaited; a write that raises ends the save.
QCoro::Task<void> save(PreferenceStore& store, QString output, PdfPrintFormat format);

} // namespace PrintFormatPreferences
