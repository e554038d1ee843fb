#include "services/directory/pdf_member_card.h"

#include "services/directory/directory_photo.h"
#include "services/directory/directory_rules.h"
#include "services/directory/pdf_helper.h"
#include "services/directory/pdf_style.h"

#include <algorithm>

namespace {

constexpr double s_photoWidth = 160;
constexpr double s_photoHeight = 100;
constexpr double s_radius = 4;

const QList<int> s_familyFlex = {1, 5, 3, 2, 3};
// On a narrow page the plain shares would cut a phone number with its country code ("+44 7700 900000").
const QList<int> s_narrowFamilyFlex = {2, 9, 7, 4, 8};

// The most lines a field of the info column takes; what goes beyond ends in "…". No real name, address
// or contact comes near them, and together they keep the card well within a page.
constexpr int s_nameLines = 8;
constexpr int s_familyLineLines = 3;
constexpr int s_addressLines = 12;
constexpr int s_phoneLines = 3;
constexpr int s_emailLines = 8;
constexpr double s_contactGap = 12;

/// The photo of a card, fetched only when the card is drawn: the JPEG as stored (other pictures turned
/// into one), or the "No Photo" box when there is none or it cannot be shown. Both take 160 × 100.
class PdfPhotoBox : public PdfNode
{
public:
    PdfPhotoBox(PdfPhotoFetch fetch, QString alt)
        : m_fetch(std::move(fetch))
        , m_alt(std::move(alt))
    {
    }
    double height(PdfCanvas&, double) override { return s_photoHeight; }
    double naturalWidth(PdfCanvas&) override { return s_photoWidth; }
    void draw(PdfCanvas& canvas, double x, double y, double width, double height) override
    {
        std::optional<QByteArray> bytes = m_fetch ? m_fetch() : std::nullopt;
        std::optional<DirectoryPhoto> photo = bytes ? DirectoryPhoto::fromBytes(std::move(*bytes)) : std::nullopt;
        PdfNodePtr node = photo ? std::make_shared<PdfJpegImage>(std::move(photo->jpeg), photo->width, photo->height,
                              s_photoWidth, s_photoHeight, s_radius)
                                : PdfMemberCard::emptyPhotoBox();
        // A photo is a figure with its description; the placeholder's "No Photo" is plain text.
        if (photo)
            canvas.beginFigure(m_alt);
        node->draw(canvas, x, y, s_photoWidth, s_photoHeight);
        if (photo)
            canvas.endFigure();
    }

private:
    PdfPhotoFetch m_fetch;
    QString m_alt;
};

bool nonEmpty(const OptionalText& text)
{
    return text && !text->isEmpty();
}

/// The phone number and the e-mail address, side by side 12 points apart when both fit on one line;
/// otherwise the e-mail address goes on a line of its own. Each is shown in full, wrapping at any
/// character when one line is too short for it.
class PdfContactRow : public PdfNode
{
public:
    PdfContactRow(std::shared_ptr<PdfText> phone, std::shared_ptr<PdfText> email)
        : m_phone(std::move(phone))
        , m_email(std::move(email))
    {
    }
    double height(PdfCanvas& canvas, double width) override
    {
        if (!m_phone || !m_email)
            return single() ? single()->height(canvas, width) : 0;
        if (sideBySide(canvas, width))
            return std::max(m_phone->height(canvas, width), m_email->height(canvas, width));
        return m_phone->height(canvas, width) + m_email->height(canvas, width);
    }
    double naturalWidth(PdfCanvas& canvas) override
    {
        if (!m_phone || !m_email)
            return single() ? single()->naturalWidth(canvas) : 0;
        return m_phone->naturalWidth(canvas) + s_contactGap + m_email->naturalWidth(canvas);
    }
    void draw(PdfCanvas& canvas, double x, double y, double width, double height) override
    {
        if (!m_phone || !m_email) {
            if (single())
                single()->draw(canvas, x, y, width, height);
            return;
        }
        const double phoneHeight = m_phone->height(canvas, width);
        const double emailHeight = m_email->height(canvas, width);
        if (sideBySide(canvas, width)) {
            const double phoneWidth = m_phone->naturalWidth(canvas);
            m_phone->draw(canvas, x, y + (height - phoneHeight) / 2, phoneWidth, phoneHeight);
            m_email->draw(canvas, x + phoneWidth + s_contactGap, y + (height - emailHeight) / 2,
                width - phoneWidth - s_contactGap, emailHeight);
        } else {
            m_phone->draw(canvas, x, y, width, phoneHeight);
            m_email->draw(canvas, x, y + phoneHeight, width, emailHeight);
        }
    }

private:
    PdfText* single() const { return m_phone ? m_phone.get() : m_email.get(); }
    bool sideBySide(PdfCanvas& canvas, double width)
    {
        return m_phone->naturalWidth(canvas) + s_contactGap + m_email->naturalWidth(canvas) <= width + 0.01;
    }

    std::shared_ptr<PdfText> m_phone;
    std::shared_ptr<PdfText> m_email;
};

/// A member's card: a box around the top row (photo and info column) and the family table. A card
/// taller than a page offers itself in pieces: the top row with as many family rows as fit, then the
/// rest of the family table on the next page(s), each piece headed by the `continued` line (the
/// member's name and "(continued)") and the table's header row again.
class PdfCardNode : public PdfNode
{
public:
    PdfCardNode(PdfNodePtr topRow, PdfNodePtr headerRow, QList<PdfNodePtr> rows, PdfNodePtr continued)
        : m_topRow(std::move(topRow))
        , m_headerRow(std::move(headerRow))
        , m_rows(std::move(rows))
        , m_continued(std::move(continued))
    {
        QList<PdfNodePtr> content{m_topRow};
        if (m_headerRow) {
            content.append(Pdf::space(6));
            content.append(table(QList<PdfNodePtr>{m_headerRow} + m_rows));
        }
        m_box = Pdf::box(cardStyle(true), Pdf::column(content));
    }
    double height(PdfCanvas& canvas, double width) override { return m_box->height(canvas, width); }
    double naturalWidth(PdfCanvas& canvas) override { return m_box->naturalWidth(canvas); }
    bool fillsWidth() const override { return true; }
    void draw(PdfCanvas& canvas, double x, double y, double width, double height) override
    {
        m_box->draw(canvas, x, y, width, height);
    }
    QList<PdfNodePtr> splitToFit(PdfCanvas& canvas, double width, double room) override
    {
        if (!m_headerRow || m_rows.isEmpty())
            return {};
        const PdfBoxStyle style = cardStyle(false);
        const double inner = width - style.paddingLeft - style.paddingRight;
        const double frame = style.paddingTop + style.paddingBottom;
        const double header = m_headerRow->height(canvas, inner);
        const double continued = m_continued->height(canvas, inner);
        QList<PdfNodePtr> pieces;
        // Each piece: what heads it, then its part of the table.
        QList<PdfNodePtr> head{m_topRow, Pdf::space(6)};
        QList<PdfNodePtr> content{m_headerRow};
        double used = frame + m_topRow->height(canvas, inner) + 6 + header;
        bool pieceHasRows = false;
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            const double row = m_rows[i]->height(canvas, inner);
            // The last piece carries the card's margin below it.
            const double margin = i == m_rows.size() - 1 ? s_cardMargin : 0;
            if (used + row + margin > room + 1e-6) {
                if (!pieceHasRows)
                    return {}; // not even one row fits beside what must head it
                pieces.append(Pdf::box(style, Pdf::column(head + QList<PdfNodePtr>{table(content)})));
                // The rest continues on the next page under the "(continued)" line and the header
                // row again. A row with both must fit on an empty page.
                head = {m_continued, Pdf::space(s_continuedGap)};
                content = {m_headerRow};
                used = frame + continued + s_continuedGap + header;
                pieceHasRows = false;
                if (used + row + margin > room + 1e-6)
                    return {};
            }
            content.append(m_rows[i]);
            used += row;
            pieceHasRows = true;
        }
        pieces.append(Pdf::box(cardStyle(true), Pdf::column(head + QList<PdfNodePtr>{table(content)})));
        return pieces;
    }

private:
    static constexpr double s_cardMargin = 14;
    static constexpr double s_continuedGap = 4;
    static PdfNodePtr table(const QList<PdfNodePtr>& rows) { return Pdf::tagged("Table", Pdf::column(rows)); }
    static PdfBoxStyle cardStyle(bool withMargin)
    {
        PdfBoxStyle card;
        card.padding(8);
        card.borderColor = PdfColors::border;
        card.borderWidth = 0.75;
        card.radius = s_radius;
        card.marginBottom = withMargin ? s_cardMargin : 0;
        return card;
    }

    PdfNodePtr m_topRow;
    PdfNodePtr m_headerRow;
    QList<PdfNodePtr> m_rows;
    PdfNodePtr m_continued;
    PdfNodePtr m_box;
};

} // namespace

PdfBlock PdfMemberCard::memberCardBlock(const QList<MemberFamily>& family, const Member& member,
    const PdfPhotoFetch& photo, const QList<Relationship>& relationships, const QString& mark, bool narrow)
{
    const QString label = QStringLiteral("The card of member %1 (%2, %3 family rows)")
                              .arg(PdfHelper::excerpt(member.memberName))
                              .arg(member.memberCode)
                              .arg(family.size());
    return {memberCard(family, member, photo, relationships, mark, narrow), label, destinationOf(member)};
}

PdfNodePtr PdfMemberCard::memberCard(QList<MemberFamily> family, const Member& member, const PdfPhotoFetch& photo,
    const QList<Relationship>& relationships, const QString& mark, bool narrow)
{
    const QList<int>& flex = narrow ? s_narrowFamilyFlex : s_familyFlex;
    std::sort(family.begin(), family.end(),
        [](const MemberFamily& a, const MemberFamily& b) { return a.familyMemberCode < b.familyMemberCode; });

    auto topRow = std::make_shared<PdfRow>(
        QList<PdfRow::Item>{{photoBox(photo, photoDescription(member))}, {Pdf::hspace(14)}, {infoColumn(member, mark)}},
        PdfRow::Main::Center, PdfRow::Cross::Start);
    PdfNodePtr headerRow;
    QList<PdfNodePtr> rows;
    if (!family.isEmpty()) {
        headerRow = PdfHelper::tableHeaderRow({QStringLiteral("#"), QStringLiteral("Name"), QStringLiteral("Relation"),
                                                  QStringLiteral("DOB"), QStringLiteral("Phone")},
            flex);
        for (qsizetype i = 0; i < family.size(); ++i) {
            const MemberFamily& person = family[i];
            rows.append(PdfHelper::tableDataRow(
                {QString::number(i + 1), person.familyMemberName,
                    DirectoryRules::relationLabel(person.relationCode, relationships, DirectoryFormat::Pdf),
                    DirectoryRules::dobShort(person.dateOfBirth, DirectoryFormat::Pdf),
                    person.phoneNumber.value_or(QString())},
                int(i), flex));
        }
    }
    PdfNodePtr continued = Pdf::text(QStringLiteral("%1 (continued)").arg(PdfHelper::isolated(member.memberName)),
        pdfStyle(10, true, PdfColors::accent), PdfAlign::Start, s_familyLineLines);
    return std::make_shared<PdfCardNode>(topRow, headerRow, rows, std::move(continued));
}

PdfNodePtr PdfMemberCard::photoBox(PdfPhotoFetch photo, const QString& description)
{
    return std::make_shared<PdfPhotoBox>(std::move(photo), description);
}

QString PdfMemberCard::photoDescription(const Member& member)
{
    return QStringLiteral("Family photo of %1").arg(PdfHelper::excerpt(member.memberName, 200));
}

QString PdfMemberCard::destinationOf(const Member& member)
{
    return QStringLiteral("member-%1").arg(member.id);
}

PdfNodePtr PdfMemberCard::emptyPhotoBox()
{
    PdfBoxStyle box;
    box.width = s_photoWidth;
    box.height = s_photoHeight;
    box.fill = PdfColors::lightFill;
    box.borderColor = PdfColors::border;
    box.borderWidth = 1;
    box.radius = s_radius;
    box.centerChild = true;
    return Pdf::box(box, Pdf::text(QStringLiteral("No Photo"), pdfStyle(7, false, PdfColors::secondary)));
}

PdfNodePtr PdfMemberCard::markBadge(const QString& text)
{
    PdfBoxStyle badge;
    badge.fill = PdfColors::accent;
    badge.radius = 3;
    badge.padding(4, 1.5);
    badge.maxWidth = 120;
    return Pdf::box(badge, Pdf::text(text, pdfStyle(7, true, PdfColors::white), PdfAlign::Start, 1));
}

PdfNodePtr PdfMemberCard::infoColumn(const Member& member, const QString& mark)
{
    QString familyLine = DirectoryRules::familyLine(member);
    if (nonEmpty(member.memberFamilyName))
        familyLine = PdfHelper::withIsolatedPrefix(familyLine, *member.memberFamilyName);
    QList<PdfNodePtr> lines;
    if (!mark.isEmpty()) {
        lines.append(markBadge(mark));
        lines.append(Pdf::space(3));
    }
    lines += QList<PdfNodePtr>{
        Pdf::text(member.memberName, pdfStyle(13, true), PdfAlign::Start, s_nameLines),
        Pdf::space(1),
        Pdf::text(familyLine, pdfStyle(10, true, PdfColors::accent), PdfAlign::Start, s_familyLineLines),
        Pdf::space(3),
    };
    if (nonEmpty(member.address))
        lines.append(
            Pdf::text(*member.address, pdfStyle(8, false, PdfColors::secondary), PdfAlign::Start, s_addressLines));
    lines.append(Pdf::space(2));
    lines.append(contactRow(member));
    PdfBoxStyle column;
    column.maxWidth = 280;
    return Pdf::box(column, Pdf::column(lines, PdfColumn::Cross::Start));
}

PdfNodePtr PdfMemberCard::contactRow(const Member& member)
{
    std::shared_ptr<PdfText> phone;
    std::shared_ptr<PdfText> email;
    if (nonEmpty(member.phoneNumber)) {
        phone = std::make_shared<PdfText>(QStringLiteral("Ph: ") + PdfHelper::isolated(*member.phoneNumber),
            pdfStyle(8), PdfAlign::Start, s_phoneLines);
        phone->breakAnywhere();
    }
    if (nonEmpty(member.email)) {
        email = std::make_shared<PdfText>(
            QStringLiteral("Email: ") + PdfHelper::isolated(*member.email), pdfStyle(8), PdfAlign::Start, s_emailLines);
        email->breakAnywhere();
    }
    return std::make_shared<PdfContactRow>(std::move(phone), std::move(email));
}
