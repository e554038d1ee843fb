#include "services/directory/directory_html_service.h"

#include "database/app_database.h"
#include "platform/file_dialogs.h"
#include "services/directory/directory_pdf_service.h"
#include "services/directory/jpeg_info.h"
#include "services/directory/pdf_photo_source.h"
#include "utils/atomic_write.h"
#include "utils/kinfolio_error.h"
#include "utils/off_thread.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QStringEncoder>

#include <cstring>

namespace {

const QStringList s_htmlOnly{QStringLiteral("html")};

// The page goes to its file in pieces of about this size: large enough that writing costs little,
// small enough that the page is never in memory.
constexpr qsizetype s_pieceSize = 512 * 1024;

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
.card-grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(340px, 1fr)); gap: 16px; padding: 16px; background: #fff; border: 1px solid var(--border); border-top: none; border-radius: 0 0 6px 6px; align-items: start; }
.card { border: 1px solid var(--border); border-radius: 8px; overflow: hidden; background: #fff; box-shadow: 0 1px 4px rgba(0,0,0,.08); scroll-margin-top: 80px; }
.card:hover { box-shadow: 0 4px 12px rgba(0,121,107,.18); }
.card-upper { display: flex; gap: 14px; padding: 14px; align-items: flex-start; border-bottom: 1px solid var(--border); }
.card-photo { width: 120px; min-width: 120px; height: 80px; object-fit: cover; border-radius: 5px; background: var(--grey-light); }
.no-photo { width: 120px; min-width: 120px; height: 80px; border-radius: 5px; background: var(--grey-light); border: 1px solid var(--border); display: flex; align-items: center; justify-content: center; color: var(--grey); font-size: 11px; }
.card-info { flex: 1; min-width: 0; }
.card-name { font-size: 1rem; font-weight: 700; color: var(--text); margin-bottom: 2px; }
.card-family { font-size: 0.85rem; font-weight: 600; color: var(--teal); margin-bottom: 6px; }
.card-detail { font-size: 0.8rem; color: var(--grey); margin-bottom: 2px; display: flex; gap: 6px; align-items: flex-start; }
.card-detail span { color: var(--text); overflow-wrap: anywhere; white-space: pre-line; }
.family-table { width: 100%; border-collapse: collapse; font-size: 0.8rem; }
.family-table thead tr { background: var(--teal); color: #fff; }
.family-table th { padding: 5px 8px; text-align: left; font-weight: 600; white-space: nowrap; }
.family-table td { padding: 4px 8px; border-bottom: 1px solid var(--border); }
.family-table tbody tr:nth-child(even) td { background: var(--grey-light); }
.family-table tbody tr:last-child td { border-bottom: none; }
.family-table td:nth-child(4), .family-table td.phone { white-space: nowrap; }
.toc { max-width: 800px; margin: 20px auto; padding: 0 16px; }
.toc h2 { color: var(--teal); font-size: 1rem; margin-bottom: 8px; padding-bottom: 4px; border-bottom: 2px solid var(--teal-light); }
.toc table { width: 100%; border-collapse: collapse; font-size: 0.85rem; }
.toc th { background: var(--teal); color: #fff; padding: 6px 10px; text-align: left; }
.toc td { padding: 5px 10px; border-bottom: 1px solid var(--border); }
.toc td.phone { white-space: nowrap; }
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
// The unlock form of a locked page, styled like the page.
const char s_lockStylesheet[] = R"css(.unlock { max-width: 420px; margin: 12vh auto 0; padding: 0 16px; }
.unlock form { background: #fff; border: 1px solid var(--border); border-radius: 8px; overflow: hidden; box-shadow: 0 1px 4px rgba(0,0,0,.08); }
.unlock h1 { background: var(--teal); color: #fff; font-size: 1.3rem; font-weight: 700; padding: 18px 24px; }
.unlock-body { padding: 20px 24px 24px; display: flex; flex-direction: column; gap: 12px; }
.unlock p { color: var(--grey); font-size: 0.9rem; }
.unlock input { width: 100%; padding: 10px 16px; border: 1.5px solid var(--border); border-radius: 24px; font-size: 14px; outline: none; }
.unlock input:focus { border-color: var(--teal); }
.unlock button { align-self: flex-end; background: var(--teal); color: #fff; border: none; border-radius: 20px; padding: 9px 28px; font-size: 14px; font-weight: 600; cursor: pointer; }
.unlock button:hover { background: var(--teal-dark); }
.unlock button:disabled { opacity: .6; cursor: wait; }
.unlock .unlock-message { color: #C62828; font-weight: 600; }
)css";

// Folds case and accents of the searched texts and of the query in one place, the same way on both
// sides: decomposed, lower-cased, combining marks removed and the final sigma made a plain one, so
// "elodie" finds "Élodie", "ismail" finds "İsmail" and a Greek name in capitals its lower-case form.
const char s_searchScript[] = R"js(<script>
function foldForSearch(text) {
  return text.normalize('NFD').toLowerCase().replace(/\p{M}/gu, '').replace(/\u03C2/g, '\u03C3');
}
let searchTexts = null;
function filterCards(query) {
  const q = foldForSearch(query.trim());
  const cards = document.querySelectorAll('.card');
  if (searchTexts === null || searchTexts.length !== cards.length) {
    searchTexts = Array.from(cards, function (card) {
      return foldForSearch(card.getAttribute('data-search') || '');
    });
  }
  cards.forEach(function (card, i) {
    if (q && !searchTexts[i].includes(q)) {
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

// Opens a locked page: derives the key from the typed passphrase with the browser's Web Crypto,
// decrypts the content, puts it in place of the form and hands the search to the script above.
// The passphrase goes nowhere but into the key derivation; the field is emptied once used.
const char s_unlockScript[] = R"js(<script>
(function () {
  const form = document.getElementById('unlockForm');
  const field = document.getElementById('unlockPassphrase');
  const button = document.getElementById('unlockButton');
  const message = document.getElementById('unlockMessage');
  const sealed = document.getElementById('lockedContent');
  function bytesOf(base64) {
    if (typeof Uint8Array.fromBase64 === 'function') {
      return Uint8Array.fromBase64(base64);
    }
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) {
      bytes[i] = text.charCodeAt(i);
    }
    return bytes;
  }
  function show(text) {
    message.textContent = text;
    message.hidden = false;
  }
  let content = null;
  form.addEventListener('submit', async function (event) {
    event.preventDefault();
    message.hidden = true;
    if (!window.crypto || !window.crypto.subtle) {
      show('This browser cannot open a locked page here. Open it over https or from a file.');
      return;
    }
    button.disabled = true;
    let plain;
    try {
      if (content === null) {
        content = bytesOf(sealed.textContent.trim());
      }
      const secret = await crypto.subtle.importKey('raw',
        new TextEncoder().encode(field.value.normalize('NFC')), 'PBKDF2', false, ['deriveKey']);
      const key = await crypto.subtle.deriveKey(
        { name: 'PBKDF2', salt: bytesOf(sealed.dataset.salt), iterations: Number(sealed.dataset.iterations), hash: 'SHA-256' },
        secret, { name: 'AES-GCM', length: 256 }, false, ['decrypt']);
      plain = await crypto.subtle.decrypt({ name: 'AES-GCM', iv: bytesOf(sealed.dataset.nonce) }, key, content);
    } catch (e) {
      button.disabled = false;
      show('Wrong passphrase');
      field.select();
      return;
    }
    field.value = '';
    document.getElementById('unlock').remove();
    sealed.remove();
    document.body.insertAdjacentHTML('afterbegin', new TextDecoder().decode(plain));
    if (location.hash) {
      const target = document.getElementById(location.hash.slice(1));
      if (target) {
        target.scrollIntoView();
      }
    }
  });
  field.focus();
})();
</script>
)js";

// True when `text` holds a letter of a right-to-left script (Hebrew, Arabic, Syriac, Thaana, N'Ko and
// the like): such a name is marked so that it reads in its own direction inside the page's labels.
bool hasRightToLeft(QStringView text)
{
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < 0x0590)
            continue;
        if ((unit >= 0x0590 && unit <= 0x08FF) || (unit >= 0xFB1D && unit <= 0xFDFF)
            || (unit >= 0xFE70 && unit <= 0xFEFE))
            return true;
        if (QChar::isSurrogate(unit)) {
            for (const char32_t c : text.toUcs4()) {
                const QChar::Direction d = QChar::direction(c);
                if (d == QChar::DirR || d == QChar::DirAL)
                    return true;
            }
            return false;
        }
    }
    return false;
}

/// Hands the page to its destination in large pieces: the file, or the encryption of a locked page.
using Write = std::function<void(const char* data, qsizetype size)>;

/// Thrown when the destination takes no more: the page stops there, and the destination (an atomic
/// write) reports why in its own words.
struct WriteRefused
{
};

Write writeTo(QIODevice& out)
{
    return [&out](const char* data, qsizetype size) {
        if (out.write(data, size) != size)
            throw WriteRefused{};
    };
}

/// Writes one page. Every text from the records or the settings goes through text(), which escapes it;
/// raw() is for the page's own fixed markup only.
class HtmlPage
{
public:
    HtmlPage(const DirectoryData& data, PdfPhotoSource* photos, const HtmlPageSettings& settings, Write write)
        : m_data(data)
        , m_photos(photos)
        , m_settings(settings)
        , m_options(settings.options)
        , m_footerDate(DirectoryRules::footerDate(settings.generatedAt))
        , m_families(DirectoryRules::familiesByMember(data.memberFamilies))
        , m_write(std::move(write))
    {
        m_out.reserve(s_pieceSize + 256 * 1024);
    }

    void write()
    {
        const bool whole = m_settings.variant == DirectoryVariant::WholeOrganization;
        const QString title = m_settings.orgName
            + (whole ? QStringLiteral(" \u2014 Kinfolio") : QStringLiteral(" \u2014 Regionwise Directory"));
        const QList<Member> members = DirectoryRules::directoryOrder(m_data.members);
        expectPhotos(members);
        head(title);
        if (!m_settings.lock) {
            content(members);
            raw(s_searchScript);
            raw("</body></html>");
            flush();
            return;
        }
        // Locked: the form, then the content encrypted, then the scripts. Nothing of the content
        // reaches the file but its ciphertext.
        unlockForm();
        PageEncryptor encryptor(*m_settings.lock, m_write);
        raw("<script type=\"application/octet-stream\" id=\"lockedContent\" data-iterations=\"");
        number(PageKey::iterations);
        raw("\" data-salt=\"");
        base64(m_settings.lock->salt());
        raw("\" data-nonce=\"");
        base64(encryptor.nonce());
        raw("\">\n");
        flush();
        const Write file = m_write;
        m_write = [&encryptor](const char* data, qsizetype size) { encryptor.add(data, size); };
        content(members);
        flush();
        encryptor.finish();
        m_write = file;
        raw("\n</script>\n");
        raw(s_searchScript);
        raw(s_unlockScript);
        raw("</body></html>");
        flush();
    }

private:
    // Everything inside the body before the script: what a locked page encrypts.
    void content(const QList<Member>& members)
    {
        const bool whole = m_settings.variant == DirectoryVariant::WholeOrganization;
        headerBar(m_settings.orgName, whole ? QStringLiteral("Kinfolio") : QStringLiteral("Regionwise Kinfolio"));
        searchBar();
        toc(DirectoryRules::allMembersTocTitle(), members);
        if (whole) {
            section(DirectoryRules::memberDirectoryTitle(), members);
        } else {
            for (const RegionGroup& group : DirectoryRules::regionGroups(members, m_data.regions)) {
                raw("<div class=\"region-sep\">");
                text(group.title);
                raw("</div>");
                toc(DirectoryRules::groupTocTitle(group), group.members);
                section(group.title, group.members);
            }
        }
        raw("<footer>Generated on ");
        text(m_footerDate);
        raw(" &nbsp;\u00B7&nbsp; ");
        text(m_settings.orgName);
        raw("</footer>\n");
    }

    void raw(const char* markup) { m_out.append(markup); }
    void text(QStringView value) { DirectoryHtmlService::appendEscaped(m_out, value); }
    void text(const QString& value) { text(QStringView(value)); }
    void text(const OptionalText& value)
    {
        if (value)
            text(QStringView(*value));
    }
    // A name: marked to read in its own direction when it is written in a right-to-left script.
    void name(const char* open, QStringView value, const char* close)
    {
        m_out.append(open);
        if (hasRightToLeft(value))
            m_out.append(" dir=\"auto\"");
        m_out.append('>');
        text(value);
        m_out.append(close);
    }
    void number(qint64 value) { m_out.append(QByteArray::number(value)); }
    void base64(const QByteArray& bytes)
    {
        Base64Text::append(m_out, reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    }

    void flush()
    {
        if (!m_out.isEmpty())
            m_write(m_out.constData(), m_out.size());
        m_out.resize(0); // keeps its room: the next piece needs as much
    }
    void flushWhenFull()
    {
        if (m_out.size() >= s_pieceSize)
            flush();
    }

    void head(const QString& title)
    {
        raw("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
            "  <meta charset=\"UTF-8\">\n"
            "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n");
        if (m_options.noIndex)
            raw("  <meta name=\"robots\" content=\"noindex, nofollow\">\n");
        raw("  <title>");
        text(title);
        raw("</title>\n  <style>\n");
        raw(s_stylesheet);
        if (m_settings.lock)
            raw(s_lockStylesheet);
        raw("  </style>\n</head>\n<body>\n");
    }

    void unlockForm()
    {
        raw("<div class=\"unlock\" id=\"unlock\"><form id=\"unlockForm\">");
        name("<h1", m_settings.orgName, "</h1>");
        raw("<div class=\"unlock-body\"><p>This directory is locked. Enter its passphrase to open it.</p>"
            "<input type=\"password\" id=\"unlockPassphrase\" autocomplete=\"current-password\" "
            "placeholder=\"Passphrase\" aria-label=\"Passphrase\" required>"
            "<p class=\"unlock-message\" id=\"unlockMessage\" role=\"alert\" hidden></p>"
            "<button type=\"submit\" id=\"unlockButton\">Open</button></div></form></div>\n");
    }

    void headerBar(const QString& heading, const QString& subtitle)
    {
        raw("<header>\n  <h1>");
        text(heading);
        raw("</h1>\n  <span>");
        text(subtitle);
        raw("</span>\n</header>\n");
    }

    void searchBar()
    {
        raw("<div class=\"search-bar\">\n  <input type=\"text\" id=\"searchInput\" placeholder=\"");
        raw(m_options.omitPhone ? "Search by name or family name\u2026" : "Search by name, family name or phone\u2026");
        raw("\" oninput=\"filterCards(this.value)\">\n</div>\n");
    }

    void toc(const QString& title, const QList<Member>& members)
    {
        raw("<div class=\"toc\"><h2>");
        text(title);
        raw("</h2><table><thead><tr>");
        const QStringList headers = DirectoryRules::tocHeaders();
        for (qsizetype column = 0; column < headers.size(); ++column) {
            if (column == s_tocPhoneColumn && m_options.omitPhone)
                continue;
            raw("<th>");
            text(headers.at(column));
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
            raw("\"");
            name("", row.name, "</a></td>");
            name("<td", row.familyName, "</td>");
            if (!m_options.omitPhone) {
                raw("<td class=\"phone\">");
                text(row.phone);
                raw("</td>");
            }
            raw("<td>");
            text(row.region);
            raw("</td></tr>");
        }
        raw("</tbody></table></div>");
        flushWhenFull();
    }

    void section(const QString& title, const QList<Member>& members)
    {
        raw("<div class=\"region-section\"><div class=\"region-title\">");
        text(title);
        raw("</div><div class=\"card-grid\">");
        for (const Member& member : members) {
            card(member);
            flushWhenFull();
        }
        raw("</div></div>");
    }

    void card(const Member& member)
    {
        static const QList<MemberFamily> none;
        const auto found = m_families.constFind(member.id);
        const QList<MemberFamily>& family = found == m_families.cend() ? none : *found;
        raw("<div class=\"card\" id=\"m");
        number(member.memberCode);
        raw("\" data-search=\"");
        text(DirectoryHtmlService::_searchText(member, family, m_options));
        raw("\"><div class=\"card-upper\">");
        if (!m_options.omitPhoto)
            photo(member);
        raw("<div class=\"card-info\">");
        name("<div class=\"card-name\"", member.memberName, "</div>");
        raw("<div class=\"card-family\">");
        const QString familyName = member.memberFamilyName.value_or(QString());
        if (hasRightToLeft(familyName)) {
            // Only the name turns: the member code after it stays where a left-to-right reader expects it.
            name("<span", familyName, "</span>");
            raw(" (");
            number(member.memberCode);
            raw(")");
        } else {
            text(DirectoryRules::familyLine(member));
        }
        raw("</div>");
        if (!m_options.omitAddress)
            detail("\U0001F4CD", member.address);
        if (!m_options.omitPhone)
            detail("\U0001F4DE", member.phoneNumber);
        if (!m_options.omitEmail)
            detail("\u2709\uFE0F", member.email);
        raw("</div></div>");
        if (!family.isEmpty() && !m_options.omitFamily)
            familyTable(family);
        raw("</div>");
    }

    void expectPhotos(const QList<Member>& members)
    {
        if (!m_photos || m_options.omitPhoto)
            return;
        // Every member has one card, in directory order in the whole page and group by group in the
        // regionwise one: the photos are read ahead in that order.
        QList<qint64> order;
        order.reserve(members.size());
        if (m_settings.variant == DirectoryVariant::WholeOrganization) {
            for (const Member& member : members)
                order.append(member.id);
        } else {
            for (const RegionGroup& group : DirectoryRules::regionGroups(members, m_data.regions))
                for (const Member& member : group.members)
                    order.append(member.id);
        }
        m_photos->expect(order);
    }

    void photo(const Member& member)
    {
        // Only a photo that is a readable JPEG is embedded; anything else shows the same box as no
        // photo at all, never the browser's broken-image sign.
        std::optional<QByteArray> bytes;
        if (m_photos) {
            bytes = m_photos->photo(member.id);
        } else if (member.familyPhotoBase64 && !member.familyPhotoBase64->isEmpty()) {
            bytes = DatabasePhotoSource::decodeStoredPhoto(member.familyPhotoBase64->toUtf8());
        }
        if (!bytes || !JpegInfo::read(*bytes)) {
            raw("<div class=\"no-photo\">No Photo</div>");
            return;
        }
        raw("<img class=\"card-photo\" src=\"data:image/jpeg;base64,");
        base64(*bytes);
        raw("\" alt=\"Family Photo\">");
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
        raw("<table class=\"family-table\"><thead><tr><th>#</th><th>Name</th><th>Relation</th>");
        if (!m_options.omitDateOfBirth)
            raw("<th>DOB</th>");
        if (!m_options.omitPhone)
            raw("<th>Phone</th>");
        raw("</tr></thead><tbody>");
        int index = 0;
        for (const MemberFamily& row : family) {
            raw("<tr><td>");
            number(++index);
            raw("</td>");
            name("<td", row.familyMemberName, "</td>");
            raw("<td>");
            text(DirectoryRules::relationLabel(row.relationCode, m_data.relationships, DirectoryFormat::Html));
            raw("</td>");
            if (!m_options.omitDateOfBirth) {
                // A formatted date ("05-Mar") or the dash: nothing from the record reaches the page here.
                raw("<td>");
                text(DirectoryRules::dobShort(row.dateOfBirth, DirectoryFormat::Html));
                raw("</td>");
            }
            if (!m_options.omitPhone) {
                raw("<td class=\"phone\">");
                text(row.phoneNumber);
                raw("</td>");
            }
            raw("</tr>");
        }
        raw("</tbody></table>");
    }

    static constexpr qsizetype s_tocPhoneColumn = 3;

    const DirectoryData& m_data;
    PdfPhotoSource* const m_photos;
    const HtmlPageSettings& m_settings;
    const PublishOptions& m_options;
    const QString m_footerDate;
    const QHash<qint64, QList<MemberFamily>> m_families;
    Write m_write;
    QByteArray m_out;
};

QCoro::Task<std::optional<QString>> generate(std::shared_ptr<AppDatabase> database, QString orgName,
    FileDialogs& dialogs, DirectoryVariant variant, PublishOptions options, std::optional<QString> passphrase)
{
    if (passphrase) {
        const QString problem = PageKey::passphraseProblem(*passphrase);
        if (!problem.isEmpty())
            throw KinfolioError(problem);
    }
    QFuture<DirectoryData> loading = DirectoryHtmlService::loadWithoutPhotos(*database);
    DirectoryData data = co_await loading;
    HtmlPageSettings settings{orgName, variant, DirectoryClock::now(), options, std::nullopt};
    // The page is written while it is made, so the file-name stamp comes from the same moment as
    // the footer date.
    QString baseName = DirectoryRules::htmlBaseName(orgName, variant, settings.generatedAt);
    QCoro::Task<std::optional<QString>> asking = DirectoryHtmlService::_askForPath(baseName, dialogs);
    std::optional<QString> path = co_await asking;
    if (!path)
        co_return std::nullopt;
    QString target = *path;
    QFuture<void> writing = runOffThread([database, data = std::move(data), settings = std::move(settings),
                                             passphrase = std::move(passphrase), target]() mutable {
        // The key derivation is deliberate work: here, off the caller's thread.
        if (passphrase) {
            settings.lock = PageKey::derive(*passphrase);
            passphrase.reset();
        }
        DatabasePhotoSource photos(database);
        AtomicWrite::write(
            target, [&](QIODevice& out) { DirectoryHtmlService::writePage(out, data, &photos, settings); });
    });
    co_await writing;
    co_return path;
}

} // namespace

QCoro::Task<std::optional<QString>> DirectoryHtmlService::generateWholeOrganization(
    std::shared_ptr<AppDatabase> database, QString orgName, FileDialogs& dialogs, PublishOptions options,
    std::optional<QString> passphrase)
{
    return generate(std::move(database), std::move(orgName), dialogs, DirectoryVariant::WholeOrganization, options,
        std::move(passphrase));
}

QCoro::Task<std::optional<QString>> DirectoryHtmlService::generateRegionwise(std::shared_ptr<AppDatabase> database,
    QString orgName, FileDialogs& dialogs, PublishOptions options, std::optional<QString> passphrase)
{
    return generate(
        std::move(database), std::move(orgName), dialogs, DirectoryVariant::Regionwise, options, std::move(passphrase));
}

QFuture<DirectoryData> DirectoryHtmlService::loadWithoutPhotos(AppDatabase& database)
{
    return database.run([](DbSession& session) { return DirectoryPdfService::loadWithoutPhotosIn(session); });
}

void DirectoryHtmlService::writePage(
    QIODevice& out, const DirectoryData& data, PdfPhotoSource* photos, const HtmlPageSettings& settings)
{
    try {
        HtmlPage(data, photos, settings, writeTo(out)).write();
    } catch (const WriteRefused&) {
        // `out` knows why; nothing more is written.
    }
}

QByteArray DirectoryHtmlService::buildPage(const DirectoryData& data, const HtmlPageSettings& settings)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writePage(buffer, data, nullptr, settings);
    return bytes;
}

QByteArray DirectoryHtmlService::buildPage(
    const DirectoryData& data, const QString& orgName, DirectoryVariant variant, const QDateTime& generatedAt)
{
    return buildPage(data, HtmlPageSettings{orgName, variant, generatedAt, {}, std::nullopt});
}

QCoro::Task<std::optional<QString>> DirectoryHtmlService::_askForPath(QString baseName, FileDialogs& dialogs)
{
    // Named locals around every co_await: see generate().
    QString title = QStringLiteral("Save Directory as HTML");
    QString proposedName = baseName + QStringLiteral(".html");
    QCoro::Task<std::optional<QString>> asking = dialogs.saveFile(title, proposedName, s_htmlOnly);
    std::optional<QString> chosen = co_await asking;
    if (!chosen || chosen->isEmpty())
        co_return std::nullopt;
    co_return std::optional<QString>(withHtmlExtension(*chosen));
}

QString DirectoryHtmlService::withHtmlExtension(const QString& path)
{
    return path.endsWith(QLatin1String(".html"), Qt::CaseSensitive) ? path : path + QStringLiteral(".html");
}

QString DirectoryHtmlService::_esc(const OptionalText& text)
{
    if (!text || text->isEmpty())
        return {};
    QByteArray escaped;
    appendEscaped(escaped, *text);
    return QString::fromUtf8(escaped);
}

void DirectoryHtmlService::appendEscaped(QByteArray& out, QStringView value)
{
    // Encoded straight onto the end of the page, then scanned: most values hold nothing to escape and
    // are then copied only once. "&", "<", ">" and '"' are ASCII, so replacing them byte by byte in
    // UTF-8 is the same as in text. Stateless: a lone surrogate at the end of one value must not
    // change how the next one starts.
    thread_local QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const qsizetype start = out.size();
    out.resize(start + 3 * value.size());
    char* const end = encoder.appendToBuffer(out.data() + start, value);
    out.resize(end - out.constData());
    const char* const encoded = out.constData() + start;
    // QByteArray keeps a NUL after its end, so strcspn stops there at the latest; a NUL inside the
    // value stops it early, and the loop below goes on past it.
    const std::size_t length = std::size_t(out.size() - start);
    if (std::strcspn(encoded, "&<>\"") >= length)
        return;
    const QByteArray plain(encoded, qsizetype(length));
    out.truncate(start);
    const char* run = plain.constData();
    const char* const stop = run + plain.size();
    while (run < stop) {
        const char* next = run + std::strcspn(run, "&<>\"");
        if (next >= stop) {
            out.append(run, stop - run);
            break;
        }
        out.append(run, next - run);
        switch (*next) {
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
        run = next + 1;
    }
}

QString DirectoryHtmlService::_searchText(
    const Member& member, const QList<MemberFamily>& family, const PublishOptions& options)
{
    QStringList parts{member.memberName, member.memberFamilyName.value_or(QString())};
    if (!options.omitPhone)
        parts.append(member.phoneNumber.value_or(QString()));
    if (!options.omitFamily)
        for (const MemberFamily& row : family)
            parts.append(row.familyMemberName);
    return parts.join(u' ');
}
