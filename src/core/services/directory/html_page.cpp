#include "services/directory/html_page.h"

#include "services/directory/directory_html_service.h"
#include "services/directory/directory_photo.h"
#include "services/directory/directory_source.h"
#include "utils/brand_palette.h"

#include <QFile>

#include <array>

namespace {

using Write = HtmlPage::Write;

// The page's own stylesheets and scripts, kept as files among the application's resources.
enum class Asset {
    Stylesheet,
    /// The unlock form of a locked page, styled like the page.
    UnlockStylesheet,
    /// The live search. Folds case and accents of the searched texts and of the query in one place,
    /// the same way on both sides, so "elodie" finds "Élodie" and "ismail" finds "İsmail".
    SearchScript,
    /// Opens a locked page: derives the key from the typed passphrase with the browser's Web Crypto,
    /// decrypts the content and puts it in place of the form. The passphrase goes nowhere but into
    /// the key derivation; the field is emptied once used.
    UnlockScript,
};

// Each file is read once, on first use.
const QByteArray& asset(Asset which)
{
    static const std::array<QByteArray, 4> assets = [] {
        std::array<QByteArray, 4> read;
        const char* const paths[] = {":/directory/page/directory.css", ":/directory/page/unlock.css",
            ":/directory/page/search.js", ":/directory/page/unlock.js"};
        for (std::size_t i = 0; i < read.size(); ++i) {
            QFile file(QString::fromLatin1(paths[i]));
            if (file.open(QIODevice::ReadOnly))
                read[i] = file.readAll();
            Q_ASSERT(!read[i].isEmpty());
        }
        return read;
    }();
    return assets[std::size_t(which)];
}

// The page goes to its file in pieces of about this size: large enough that writing costs little,
// small enough that the page is never in memory.
constexpr qsizetype s_pieceSize = 512 * 1024;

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

/// Writes one page. Every text from the records or the settings goes through text(), which escapes it;
/// raw() is for the page's own fixed markup only.
class PageWriter
{
public:
    PageWriter(const DirectoryData& data, PhotoSource* photos, const HtmlPageSettings& settings, Write write)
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
            script(Asset::SearchScript);
            raw("</body></html>");
            flush();
            return;
        }
        // Locked: the form, then the photos and the content encrypted, then the scripts. Nothing of
        // the content reaches the file but its ciphertext.
        unlockForm();
        if (!m_options.omitPhoto)
            sealPhotos(members);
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
        script(Asset::SearchScript);
        script(Asset::UnlockScript);
        raw("</body></html>");
        flush();
    }

private:
    // Everything inside the body before the script: what a locked page encrypts.
    void content(const QList<Member>& members)
    {
        const bool whole = m_settings.variant == DirectoryVariant::WholeOrganization;
        headerBar(m_settings.orgName, whole ? QStringLiteral("Kinfolio") : QStringLiteral("Regionwise Kinfolio"));
        raw("<main>");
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
        raw("</main><footer>Generated on ");
        text(m_footerDate);
        raw(" &nbsp;\u00B7&nbsp; ");
        text(m_settings.orgName);
        raw("</footer>\n");
    }

    void raw(const char* markup) { m_out.append(markup); }
    void raw(const QByteArray& markup) { m_out.append(markup); }
    void script(Asset which)
    {
        raw("<script>\n");
        raw(asset(which));
        raw("</script>\n");
    }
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
    // A phone cell's text: each number of it kept on one line, a line break allowed only where one
    // number ends and the next begins ("+91 98470 12345 / 0484 2345678"), so that a column of phone
    // numbers takes no more room than its longest number. A run too long to be a number is left
    // free to wrap anywhere: it must not make the table wider than the screen.
    void phone(QStringView value)
    {
        static constexpr qsizetype s_longestNumber = 24;
        qsizetype start = 0;
        for (qsizetype i = 0; i <= value.size(); ++i) {
            const bool separator = i < value.size() && (value[i] == u'/' || value[i] == u',' || value[i] == u';');
            if (i < value.size() && !separator)
                continue;
            const QStringView part = value.mid(start, i - start).trimmed();
            if (!part.isEmpty()) {
                const bool whole = part.size() <= s_longestNumber;
                if (whole)
                    raw("<span class=\"tel\">");
                text(part);
                if (whole)
                    raw("</span>");
            }
            if (separator) {
                raw(" ");
                text(value.mid(i, 1));
                raw(" ");
            }
            start = i + 1;
        }
    }
    void phone(const OptionalText& value)
    {
        if (value)
            phone(QStringView(*value));
    }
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

    // The page's colours as custom properties, from the brand palette.
    void palette()
    {
        static const QByteArray properties = [] {
            const std::pair<const char*, QRgb> colours[] = {{"teal", BrandPalette::teal},
                {"teal-light", BrandPalette::tealLight}, {"teal-dark", BrandPalette::tealDark},
                {"grey", BrandPalette::grey}, {"grey-light", BrandPalette::greyLight}, {"border", BrandPalette::border},
                {"text", BrandPalette::text}};
            QByteArray css = ":root {\n";
            for (const auto& [name, rgb] : colours)
                css += "  --" + QByteArray(name) + ": #"
                    + QByteArray::number(rgb & 0xFFFFFF, 16).rightJustified(6, '0').toUpper() + ";\n";
            return css + "  --header-height: 72px;\n}\n";
        }();
        raw(properties);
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
        palette();
        raw(asset(Asset::Stylesheet));
        if (m_settings.lock)
            raw(asset(Asset::UnlockStylesheet));
        raw("  </style>\n");
        // Without scripts a locked page cannot open: the form shows only why.
        if (m_settings.lock)
            raw("  <noscript><style>#unlockPassphrase, #unlockButton { display: none; }</style></noscript>\n");
        raw("</head>\n<body>\n");
    }

    void unlockForm()
    {
        raw("<main class=\"unlock\" id=\"unlock\"><form id=\"unlockForm\">");
        name("<h1", m_settings.orgName, "</h1>");
        raw("<div class=\"unlock-body\"><p>This directory is locked. Enter its passphrase to open it.</p>"
            "<noscript><p class=\"unlock-message\">This page needs JavaScript to open. Turn JavaScript on "
            "for it in your browser and reload the page.</p></noscript>"
            "<input type=\"password\" id=\"unlockPassphrase\" autocomplete=\"current-password\" "
            "placeholder=\"Passphrase\" aria-label=\"Passphrase\" required>"
            "<p class=\"unlock-message\" id=\"unlockMessage\" role=\"alert\" hidden></p>"
            "<p class=\"unlock-progress\" id=\"unlockProgress\" role=\"status\" aria-live=\"polite\"></p>"
            "<button type=\"submit\" id=\"unlockButton\">Open</button></div></form></main>\n");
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
        raw("\" aria-label=\"Search the directory\" aria-controls=\"searchCount\" "
            "oninput=\"filterCards(this.value)\">\n  <p class=\"search-count\" id=\"searchCount\" role=\"status\" "
            "aria-live=\"polite\"></p>\n</div>\n");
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
                phone(QStringView(row.phone));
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
        // A large family spans the whole row of the grid rather than leaving a blank beside it.
        raw(family.size() > s_wideFamily && !m_options.omitFamily ? "<div class=\"card wide\" id=\"m"
                                                                  : "<div class=\"card\" id=\"m");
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

    // Every member has one card, in directory order in the whole page and group by group in the
    // regionwise one: the photos are read in that order.
    QList<Member> photoOrder(const QList<Member>& members) const
    {
        if (m_settings.variant == DirectoryVariant::WholeOrganization)
            return members;
        QList<Member> order;
        order.reserve(members.size());
        for (const RegionGroup& group : DirectoryRules::regionGroups(members, m_data.regions))
            order.append(group.members);
        return order;
    }

    void expectPhotos(const QList<Member>& members)
    {
        if (!m_photos || m_options.omitPhoto)
            return;
        QList<qint64> order;
        order.reserve(members.size());
        for (const Member& member : photoOrder(members))
            order.append(member.id);
        m_photos->expect(order);
    }

    // The member's photo as the page shows it (a JPEG), in the order expectPhotos() announced.
    std::optional<QByteArray> photoBytes(const Member& member)
    {
        // The printed directory's decision: a photo it shows is shown here the same, upright; anything
        // else gets the same box as no photo at all, never the browser's broken-image sign.
        std::optional<QByteArray> bytes;
        if (m_photos) {
            bytes = m_photos->photo(member.id);
        } else if (member.familyPhotoBase64 && !member.familyPhotoBase64->isEmpty()) {
            bytes = DatabasePhotoSource::decodeStoredPhoto(member.familyPhotoBase64->toUtf8());
        }
        std::optional<DirectoryPhoto> shown = bytes ? DirectoryPhoto::fromBytes(std::move(*bytes)) : std::nullopt;
        if (!shown)
            return std::nullopt;
        return std::move(shown->jpeg);
    }

    void photo(const Member& member)
    {
        if (m_settings.lock) {
            // The bytes are sealed apart; the page's script gives the image its source once opened.
            const auto slot = m_sealedPhotos.constFind(member.id);
            if (slot == m_sealedPhotos.cend()) {
                noPhoto();
                return;
            }
            raw("<img class=\"card-photo\" data-photo=\"");
            number(slot->first);
            raw(" ");
            number(slot->second);
            raw("\" alt=\"Family Photo\" loading=\"lazy\" decoding=\"async\">");
            return;
        }
        const std::optional<QByteArray> bytes = photoBytes(member);
        if (!bytes) {
            noPhoto();
            return;
        }
        raw("<img class=\"card-photo\" src=\"data:image/jpeg;base64,");
        base64(*bytes);
        raw("\" alt=\"Family Photo\" loading=\"lazy\" decoding=\"async\">");
    }

    void noPhoto() { raw("<div class=\"no-photo\">No Photo</div>"); }

    // A locked page carries its photos as one encrypted run of JPEG bytes (no text encoding inside
    // the encryption): each card names where its photo starts and how long it is.
    void sealPhotos(const QList<Member>& members)
    {
        PageEncryptor encryptor(*m_settings.lock, m_write);
        raw("<script type=\"application/octet-stream\" id=\"lockedPhotos\" data-nonce=\"");
        base64(encryptor.nonce());
        raw("\">\n");
        flush();
        qint64 offset = 0;
        for (const Member& member : photoOrder(members)) {
            const std::optional<QByteArray> bytes = photoBytes(member);
            if (!bytes)
                continue;
            encryptor.add(bytes->constData(), bytes->size());
            m_sealedPhotos.insert(member.id, {offset, bytes->size()});
            offset += bytes->size();
        }
        encryptor.finish();
        raw("\n</script>\n");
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
                phone(row.phoneNumber);
                raw("</td>");
            }
            raw("</tr>");
        }
        raw("</tbody></table>");
    }

    static constexpr qsizetype s_tocPhoneColumn = 3;
    static constexpr qsizetype s_wideFamily = 12;

    const DirectoryData& m_data;
    PhotoSource* const m_photos;
    /// Where each member's photo lies in the sealed photos of a locked page: offset and length.
    QHash<qint64, std::pair<qint64, qsizetype>> m_sealedPhotos;
    const HtmlPageSettings& m_settings;
    const PublishOptions& m_options;
    const QString m_footerDate;
    const QHash<qint64, QList<MemberFamily>> m_families;
    Write m_write;
    QByteArray m_out;
};

} // namespace

void HtmlPage::write(
    const DirectoryData& data, PhotoSource* photos, const HtmlPageSettings& settings, const Write& write)
{
    PageWriter(data, photos, settings, write).write();
}
