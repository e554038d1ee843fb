#pragma once

#include "services/directory/directory_rules.h"
#include "services/directory/page_lock.h"
#include "services/directory/publish_options.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class PhotoSource;

/// What one HTML page is made of besides the records: its organisation, kind, date, what it leaves
/// out and, for a locked page, the key.
struct HtmlPageSettings
{
    QString orgName;
    DirectoryVariant variant = DirectoryVariant::WholeOrganization;
    QDateTime generatedAt;
    PublishOptions options;
    /// Locks the page: its content is encrypted under this key and opened in the browser.
    std::optional<PageKey> lock;
};

/// The markup of one directory page. Every text from the records or the settings is escaped; the
/// page's stylesheets and scripts come from the application's resources.
namespace HtmlPage {
/// Hands the page to its destination in large pieces, in order.
using Write = std::function<void(const char* data, qsizetype size)>;

/// Writes the page of `data` piece by piece (UTF-8, no byte-order mark). The photos come from
/// `photos` when given, else from the members' own stored texts. Whatever `write` throws ends the
/// page there and reaches the caller.
void write(const DirectoryData& data, PhotoSource* photos, const HtmlPageSettings& settings, const Write& write);
} // namespace HtmlPage
