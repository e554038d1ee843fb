#include "services/directory/directory_html_service.h"

#include "database/app_database.h"
#include "platform/file_dialogs.h"
#include "utils/atomic_write.h"
#include "utils/kinfolio_error.h"
#include "utils/off_thread.h"

#include <QCoroFuture>
#include <QStringEncoder>

#include <cstring>

namespace {

const QStringList s_htmlOnly{QStringLiteral("html")};

// The page is assembled as UTF-8 bytes rather than as a QString: photos make up nearly all of it and
// are ASCII already, so they are copied once instead of being widened to UTF-16 and narrowed again.
// "&", "<", ">" and '"' are ASCII, so replacing them byte by byte in UTF-8 is the same as in text.
// `utf8` must be NUL-terminated (QString::toUtf8 always is): strcspn finds the next character to
// replace many bytes at a time, which matters for megabytes of photo text.
void appendEscaped(QByteArray& out, const QByteArray& utf8)
{
    const char* const begin = utf8.constData();
    const char* const end = begin + utf8.size();
    const char* run = begin;
    while (run < end) {
        const char* stop = run + std::strcspn(run, "&<>\"");
        if (stop >= end) {
            out.append(run, end - run);
            break;
        }
        out.append(run, stop - run);
        switch (*stop) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        case '"':
            out.append("&quot;");
            break;
        default: // a NUL inside the text: not a terminator here, kept as it is
            out.append('\0');
            break;
        }
        run = stop + 1;
    }
}

const char s_stylesheet[] = R"css(:root {
  --teal: #00796B;
  --teal-light: #E0F2F1;
  --teal-dark: #004D40;
  --grey: #757575;
  --grey-light: #F5F5F5;
  --border: #CFD8DC;
  --text: #1A1A2E;
}
* { box-sizing: border-box; margin: 0; padding: 0; }
body { font-family: 'Segoe UI', Arial, sans-serif; font-size: 14px; color: var(--text); background: #FAFAFA; }
header { background: var(--teal); color: #fff; padding: 18px 32px; position: sticky; top: 0; z-index: 100; display: flex; justify-content: space-between; align-items: center; box-shadow: 0 2px 6px rgba(0,0,0,.25); }
header h1 { font-size: 1.3rem; font-weight: 700; }
header span { font-size: 0.9rem; opacity: .85; }
.search-bar { max-width: 500px; margin: 20px auto 10px; padding: 0 16px; }
.search-bar input { width: 100%; padding: 10px 16px; border: 1.5px solid var(--border); border-radius: 24px; font-size: 14px; outline: none; }
.search-bar input:focus { border-color: var(--teal); }
.region-section { margin: 0 16px 32px; }
.region-title { background: var(--teal); color: #fff; font-size: 1.1rem; font-weight: 700; padding: 10px 20px; border-radius: 6px 6px 0 0; letter-spacing: .03em; }
.card-grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(340px, 1fr)); gap: 16px; padding: 16px; background: #fff; border: 1px solid var(--border); border-top: none; border-radius: 0 0 6px 6px; }
.card { border: 1px solid var(--border); border-radius: 8px; overflow: hidden; background: #fff; box-shadow: 0 1px 4px rgba(0,0,0,.08); scroll-margin-top: 80px; }
.card:hover { box-shadow: 0 4px 12px rgba(0,121,107,.18); }
.card-upper { display: flex; gap: 14px; padding: 14px; align-items: flex-start; border-bottom: 1px solid var(--border); }
.card-photo { width: 120px; min-width: 120px; height: 80px; object-fit: cover; border-radius: 5px; background: var(--grey-light); }
.no-photo { width: 120px; min-width: 120px; height: 80px; border-radius: 5px; background: var(--grey-light); border: 1px solid var(--border); display: flex; align-items: center; justify-content: center; color: var(--grey); font-size: 11px; }
.card-info { flex: 1; min-width: 0; }
.card-name { font-size: 1rem; font-weight: 700; color: var(--text); margin-bottom: 2px; }
.card-family { font-size: 0.85rem; font-weight: 600; color: var(--teal); margin-bottom: 6px; }
.card-detail { font-size: 0.8rem; color: var(--grey); margin-bottom: 2px; display: flex; gap: 6px; align-items: flex-start; }
.card-detail span { color: var(--text); overflow-wrap: anywhere; }
.family-table { width: 100%; border-collapse: collapse; font-size: 0.8rem; }
.family-table thead tr { background: var(--teal); color: #fff; }
.family-table th { padding: 5px 8px; text-align: left; font-weight: 600; white-space: nowrap; }
.family-table td { padding: 4px 8px; border-bottom: 1px solid var(--border); }
.family-table tbody tr:nth-child(even) td { background: var(--grey-light); }
.family-table tbody tr:last-child td { border-bottom: none; }
.family-table td:nth-child(4) { white-space: nowrap; }
.toc { max-width: 800px; margin: 20px auto; padding: 0 16px; }
.toc h2 { color: var(--teal); font-size: 1rem; margin-bottom: 8px; padding-bottom: 4px; border-bottom: 2px solid var(--teal-light); }
.toc table { width: 100%; border-collapse: collapse; font-size: 0.85rem; }
.toc th { background: var(--teal); color: #fff; padding: 6px 10px; text-align: left; }
.toc td { padding: 5px 10px; border-bottom: 1px solid var(--border); }
.toc tbody tr:nth-child(even) td { background: var(--grey-light); }
.toc a { color: var(--teal-dark); text-decoration: none; font-weight: 500; }
.toc a:hover { text-decoration: underline; }
.region-sep { text-align: center; padding: 32px 16px 8px; color: var(--teal); font-size: 1.6rem; font-weight: 700; letter-spacing: .04em; border-bottom: 3px solid var(--teal-light); margin: 24px 16px 0; }
footer { text-align: center; padding: 20px; font-size: 0.75rem; color: var(--grey); border-top: 1px solid var(--border); margin-top: 32px; }
@media print {
  header { position: static; }
  .search-bar { display: none; }
  .card { break-inside: avoid; page-break-inside: avoid; }
  .card-grid { grid-template-columns: 1fr 1fr; break-inside: avoid; page-break-inside: avoid; }
  .region-sep { break-before: page; page-break-before: always; }
  .region-title, .toc h2 { break-after: avoid; page-break-after: avoid; }
}
@media (max-width: 480px) {
  .card-upper { flex-direction: column; }
  .card-photo, .no-photo { width: 100%; min-width: 0; height: 160px; }
  .card-grid { grid-template-columns: 1fr; }
  .toc { overflow-x: auto; }
}
.hidden { display: none !important; }
)css";

const char s_searchScript[] = R"js(<script>
function filterCards(query) {
  const q = query.toLowerCase().trim();
  document.querySelectorAll('.card').forEach(function (card) {
    const text = card.getAttribute('data-search') || '';
    if (q && !text.includes(q)) {
      card.classList.add('hidden');
    } else {
      card.classList.remove('hidden');
    }
  });
  // Hide region sections that have no visible cards
  document.querySelectorAll('.region-section').forEach(function (section) {
    const visible = section.querySelectorAll('.card:not(.hidden)').length;
    section.style.display = (visible === 0 && q) ? 'none' : '';
  });
}
</script>
)js";

const char s_searchBar[] = "<div class=\"search-bar\">\n"
                           "  <input type=\"text\" id=\"searchInput\" placeholder=\"Search by name, family name or "
                           "phone\u2026\" oninput=\"filterCards(this.value)\">\n"
                           "</div>\n";

/// Writes one page. Every text from the records or the settings goes through text(), which escapes it;
/// raw() is for the page's own fixed markup only.
class HtmlPage
{
public:
    HtmlPage(const DirectoryData& data, const QString& orgName, const QDateTime& generatedAt)
        : m_data(data)
        , m_orgName(orgName)
        , m_footerDate(DirectoryRules::footerDate(generatedAt))
        , m_families(DirectoryRules::familiesByMember(data.memberFamilies))
    {
        // Photos dominate the size: reserving for them up front avoids copying the page while it grows.
        // text() also needs room for the worst-case UTF-8 size of the largest value beyond the end.
        qsizetype photoBytes = 0;
        qsizetype largestPhoto = 0;
        for (const Member& member : data.members) {
            const qsizetype size = member.familyPhotoBase64 ? member.familyPhotoBase64->size() : 0;
            photoBytes += size;
            largestPhoto = std::max(largestPhoto, size);
        }
        m_out.reserve(photoBytes + 3 * largestPhoto + 64 * 1024 + data.members.size() * 2048);
    }

    QByteArray wholeOrganization()
    {
        const QList<Member> members = DirectoryRules::directoryOrder(m_data.members);
        head(m_orgName + QStringLiteral(" \u2014 Kinfolio"));
        headerBar(m_orgName, QStringLiteral("Kinfolio"));
        raw(s_searchBar);
        toc(DirectoryRules::allMembersTocTitle(), members);
        section(DirectoryRules::memberDirectoryTitle(), members);
        finish();
        return std::move(m_out);
    }

    QByteArray regionwise()
    {
        const QList<Member> members = DirectoryRules::directoryOrder(m_data.members);
        head(m_orgName + QStringLiteral(" \u2014 Regionwise Directory"));
        headerBar(m_orgName, QStringLiteral("Regionwise Kinfolio"));
        raw(s_searchBar);
        toc(DirectoryRules::allMembersTocTitle(), members);
        for (const RegionGroup& group : DirectoryRules::regionGroups(members, m_data.regions)) {
            raw("<div class=\"region-sep\">");
            text(group.title);
            raw("</div>");
            toc(DirectoryRules::groupTocTitle(group), group.members);
            section(group.title, group.members);
        }
        finish();
        return std::move(m_out);
    }

private:
    void raw(const char* markup) { m_out.append(markup); }
    void text(const QString& value)
    {
        // Encoded straight onto the end of the page, then scanned: most values (and every valid photo)
        // hold nothing to escape, and are then copied only once.
        const qsizetype start = m_out.size();
        m_out.resize(start + 3 * value.size());
        char* const end = m_encoder.appendToBuffer(m_out.data() + start, value);
        m_out.resize(end - m_out.constData());
        const char* const encoded = m_out.constData() + start;
        if (std::strcspn(encoded, "&<>\"") >= std::size_t(m_out.size() - start))
            return;
        const QByteArray raw(encoded, m_out.size() - start);
        m_out.truncate(start);
        appendEscaped(m_out, raw);
    }
    void text(const OptionalText& value)
    {
        if (value)
            text(*value);
    }
    void number(qint64 value) { m_out.append(QByteArray::number(value)); }

    void head(const QString& title)
    {
        raw("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
            "  <meta charset=\"UTF-8\">\n"
            "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
            "  <title>");
        text(title);
        raw("</title>\n  <style>\n");
        raw(s_stylesheet);
        raw("  </style>\n</head>\n<body>\n");
    }

    void headerBar(const QString& heading, const QString& subtitle)
    {
        raw("<header>\n  <h1>");
        text(heading);
        raw("</h1>\n  <span>");
        text(subtitle);
        raw("</span>\n</header>\n");
    }

    void toc(const QString& title, const QList<Member>& members)
    {
        raw("<div class=\"toc\"><h2>");
        text(title);
        raw("</h2><table><thead><tr>");
        for (const QString& header : DirectoryRules::tocHeaders()) {
            raw("<th>");
            text(header);
            raw("</th>");
        }
        raw("</tr></thead><tbody>");
        // tocRows orders the members again, so each row's number and link target line up by position.
        const QList<Member> ordered = DirectoryRules::directoryOrder(members);
        const QList<TocRow> rows = DirectoryRules::tocRows(ordered, m_data.regions);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const TocRow& row = rows.at(i);
            raw("<tr><td>");
            number(row.number);
            raw("</td><td><a href=\"#m");
            number(ordered.at(i).memberCode);
            raw("\">");
            text(row.name);
            raw("</a></td><td>");
            text(row.familyName);
            raw("</td><td>");
            text(row.phone);
            raw("</td><td>");
            text(row.region);
            raw("</td></tr>");
        }
        raw("</tbody></table></div>");
    }

    void section(const QString& title, const QList<Member>& members)
    {
        raw("<div class=\"region-section\"><div class=\"region-title\">");
        text(title);
        raw("</div><div class=\"card-grid\">");
        for (const Member& member : members)
            card(member);
        raw("</div></div>");
    }

    void card(const Member& member)
    {
        const QList<MemberFamily> family = m_families.value(member.id);
        raw("<div class=\"card\" id=\"m");
        number(member.memberCode);
        raw("\" data-search=\"");
        text(DirectoryHtmlService::_searchText(member, family));
        raw("\"><div class=\"card-upper\">");
        if (member.familyPhotoBase64 && !member.familyPhotoBase64->isEmpty()) {
            // The stored text is embedded unchanged and unvalidated (an unreadable photo shows as a broken
            // image, not as a failed directory), but escaped like every other value: a quote in it must not
            // end the attribute and turn the rest into markup.
            raw("<img class=\"card-photo\" src=\"data:image/jpeg;base64,");
            text(*member.familyPhotoBase64);
            raw("\" alt=\"Family Photo\">");
        } else {
            raw("<div class=\"no-photo\">No Photo</div>");
        }
        raw("<div class=\"card-info\"><div class=\"card-name\">");
        text(member.memberName);
        raw("</div><div class=\"card-family\">");
        text(DirectoryRules::familyLine(member));
        raw("</div>");
        detail("\U0001F4CD", member.address);
        detail("\U0001F4DE", member.phoneNumber);
        detail("\u2709\uFE0F", member.email);
        raw("</div></div>");
        if (!family.isEmpty())
            familyTable(family);
        raw("</div>");
    }

    void detail(const char* symbol, const OptionalText& value)
    {
        if (!value || value->isEmpty())
            return;
        raw("<div class=\"card-detail\">");
        raw(symbol);
        raw(" <span>");
        text(*value);
        raw("</span></div>");
    }

    void familyTable(const QList<MemberFamily>& family)
    {
        raw("<table class=\"family-table\"><thead><tr><th>#</th><th>Name</th><th>Relation</th><th>DOB</th>"
            "<th>Phone</th></tr></thead><tbody>");
        int index = 0;
        for (const MemberFamily& row : family) {
            raw("<tr><td>");
            number(++index);
            raw("</td><td>");
            text(row.familyMemberName);
            raw("</td><td>");
            text(DirectoryRules::relationLabel(row.relationCode, m_data.relationships, DirectoryFormat::Html));
            raw("</td><td>");
            // A formatted date ("05-Mar") or the dash: nothing from the record reaches the page here.
            text(DirectoryRules::dobShort(row.dateOfBirth, DirectoryFormat::Html));
            raw("</td><td>");
            text(row.phoneNumber);
            raw("</td></tr>");
        }
        raw("</tbody></table>");
    }

    void finish()
    {
        raw("<footer>Generated on ");
        text(m_footerDate);
        raw(" &nbsp;\u00B7&nbsp; ");
        text(m_orgName);
        raw("</footer>\n");
        raw(s_searchScript);
        raw("</body></html>");
    }

    const DirectoryData& m_data;
    const QString m_orgName;
    const QString m_footerDate;
    const QHash<qint64, QList<MemberFamily>> m_families;
    QByteArray m_out;
    // Stateless: a lone surrogate at the end of one value must not change how the next one starts.
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
};

QCoro::Task<std::optional<QString>> generate(
    std::shared_ptr<AppDatabase> database, QString orgName, FileDialogs& dialogs, DirectoryVariant variant)
{
    QFuture<DirectoryData> loading = DirectoryRules::load(*database);
    DirectoryData data = co_await loading;
    QDateTime generatedAt = DirectoryClock::now();
    QFuture<QByteArray> building = runOffThread([data, orgName, variant, generatedAt]() {
        return DirectoryHtmlService::buildPage(data, orgName, variant, generatedAt);
    });
    QByteArray page = co_await building;
    // The file-name stamp is taken when the page is complete, not when the records were read.
    QString baseName = DirectoryRules::htmlBaseName(orgName, variant, DirectoryClock::now());
    QCoro::Task<std::optional<QString>> saving = DirectoryHtmlService::_saveHtml(std::move(page), baseName, dialogs);
    std::optional<QString> path = co_await saving;
    co_return path;
}

} // namespace

QCoro::Task<std::optional<QString>> DirectoryHtmlService::generateWholeOrganization(
    std::shared_ptr<AppDatabase> database, QString orgName, FileDialogs& dialogs)
{
    return generate(std::move(database), std::move(orgName), dialogs, DirectoryVariant::WholeOrganization);
}

QCoro::Task<std::optional<QString>> DirectoryHtmlService::generateRegionwise(
    std::shared_ptr<AppDatabase> database, QString orgName, FileDialogs& dialogs)
{
    return generate(std::move(database), std::move(orgName), dialogs, DirectoryVariant::Regionwise);
}

QByteArray DirectoryHtmlService::buildPage(
    const DirectoryData& data, const QString& orgName, DirectoryVariant variant, const QDateTime& generatedAt)
{
    HtmlPage page(data, orgName, generatedAt);
    return variant == DirectoryVariant::WholeOrganization ? page.wholeOrganization() : page.regionwise();
}

QCoro::Task<std::optional<QString>> DirectoryHtmlService::_saveHtml(
    QByteArray document, QString baseName, FileDialogs& dialogs)
{
    // Named locals around every co_await: see generate().
    QString title = QStringLiteral("Save Directory as HTML");
    QString proposedName = baseName + QStringLiteral(".html");
    QCoro::Task<std::optional<QString>> asking = dialogs.saveFile(title, proposedName, s_htmlOnly);
    std::optional<QString> chosen = co_await asking;
    if (!chosen || chosen->isEmpty())
        co_return std::nullopt;
    QString path = withHtmlExtension(*chosen);
    QFuture<void> writing = runOffThread([path, document]() { AtomicWrite::write(path, document); });
    co_await writing;
    co_return std::optional<QString>(path);
}

QString DirectoryHtmlService::withHtmlExtension(const QString& path)
{
    return path.endsWith(QLatin1String(".html"), Qt::CaseSensitive) ? path : path + QStringLiteral(".html");
}

QString DirectoryHtmlService::_esc(const OptionalText& text)
{
    if (!text || text->isEmpty())
        return {};
    QString escaped = *text;
    escaped.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"))
        .replace(u'"', QStringLiteral("&quot;"));
    return escaped;
}

QString DirectoryHtmlService::_searchText(const Member& member, const QList<MemberFamily>& family)
{
    QStringList parts{
        member.memberName, member.memberFamilyName.value_or(QString()), member.phoneNumber.value_or(QString())};
    for (const MemberFamily& row : family)
        parts.append(row.familyMemberName);
    return parts.join(u' ').toLower();
}
