#include "services/directory/pdf_member_card.h"

#include "services/directory/directory_rules.h"
#include "services/directory/jpeg_info.h"
#include "services/directory/pdf_helper.h"
#include "services/directory/pdf_style.h"

#include <algorithm>

namespace {

constexpr double s_photoWidth = 160;
constexpr double s_photoHeight = 100;
constexpr double s_radius = 4;

const QList<int> s_familyFlex = {1, 5, 3, 2, 3};

/// The photo of a card, fetched only when the card is drawn: the JPEG as stored, or the "No Photo"
/// box when there is none or the bytes are not a JPEG a reader can show. Both take 160 × 100.
class PdfPhotoBox : public PdfNode
{
public:
    explicit PdfPhotoBox(PdfPhotoFetch fetch)
        : m_fetch(std::move(fetch))
    {
    }
    double height(PdfCanvas&, double) override { return s_photoHeight; }
    double naturalWidth(PdfCanvas&) override { return s_photoWidth; }
    void draw(PdfCanvas& canvas, double x, double y, double width, double height) override
    {
        std::optional<QByteArray> bytes = m_fetch ? m_fetch() : std::nullopt;
        const std::optional<JpegInfo> info = bytes ? JpegInfo::read(*bytes) : std::nullopt;
        PdfNodePtr node = info ? std::make_shared<PdfJpegImage>(
                              std::move(*bytes), info->width, info->height, s_photoWidth, s_photoHeight, s_radius)
                               : PdfMemberCard::emptyPhotoBox();
        node->draw(canvas, x, y, s_photoWidth, s_photoHeight);
    }

private:
    PdfPhotoFetch m_fetch;
};

bool nonEmpty(const OptionalText& text)
{
    return text && !text->isEmpty();
}

} // namespace

double PdfMemberCard::estimatedHeight(qsizetype familyRows)
{
    double height = 124 + 14 + 8;
    if (familyRows > 0)
        height += 26 + 20 * double(familyRows);
    return height;
}

QList<PdfBlock> PdfMemberCard::memberCardWithPageBreak(const QList<MemberFamily>& family, const Member& member,
    const PdfPhotoFetch& photo, const QList<Relationship>& relationships, HeightTracker& tracker)
{
    QList<PdfBlock> blocks;
    const double estimate = estimatedHeight(family.size());
    if (tracker.usedHeight > 0 && tracker.usedHeight + estimate > pageBreakThreshold) {
        blocks.append({Pdf::pageBreak(), {}});
        tracker.usedHeight = 0;
    }
    const QString label = QStringLiteral("The card of member %1 (%2, %3 family rows)")
                              .arg(member.memberName)
                              .arg(member.memberCode)
                              .arg(family.size());
    blocks.append({memberCard(family, member, photo, relationships), label});
    tracker.usedHeight += estimate;
    if (tracker.usedHeight >= pageBreakThreshold)
        tracker.usedHeight = 0;
    return blocks;
}

PdfNodePtr PdfMemberCard::memberCard(QList<MemberFamily> family, const Member& member, const PdfPhotoFetch& photo,
    const QList<Relationship>& relationships)
{
    std::sort(family.begin(), family.end(),
        [](const MemberFamily& a, const MemberFamily& b) { return a.familyMemberCode < b.familyMemberCode; });

    auto topRow = std::make_shared<PdfRow>(
        QList<PdfRow::Item>{{std::make_shared<PdfPhotoBox>(photo)}, {Pdf::hspace(14)}, {infoColumn(member)}},
        PdfRow::Main::Center, PdfRow::Cross::Start);
    QList<PdfNodePtr> content{topRow};
    if (!family.isEmpty()) {
        content.append(Pdf::space(6));
        content.append(
            PdfHelper::tableHeaderRow({QStringLiteral("#"), QStringLiteral("Name"), QStringLiteral("Relation"),
                                          QStringLiteral("DOB"), QStringLiteral("Phone")},
                s_familyFlex));
        for (qsizetype i = 0; i < family.size(); ++i) {
            const MemberFamily& person = family[i];
            content.append(PdfHelper::tableDataRow(
                {QString::number(i + 1), person.familyMemberName,
                    DirectoryRules::relationLabel(person.relationCode, relationships, DirectoryFormat::Pdf),
                    DirectoryRules::dobShort(person.dateOfBirth, DirectoryFormat::Pdf),
                    person.phoneNumber.value_or(QString())},
                int(i), s_familyFlex));
        }
    }

    PdfBoxStyle card;
    card.padding(8);
    card.borderColor = PdfColors::border;
    card.borderWidth = 0.75;
    card.radius = s_radius;
    card.marginBottom = 14;
    return Pdf::box(card, Pdf::column(content));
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

PdfNodePtr PdfMemberCard::infoColumn(const Member& member)
{
    QList<PdfNodePtr> lines{
        Pdf::text(member.memberName, pdfStyle(13, true)),
        Pdf::space(1),
        Pdf::text(DirectoryRules::familyLine(member), pdfStyle(10, true, PdfColors::accent)),
        Pdf::space(3),
    };
    if (nonEmpty(member.address))
        lines.append(Pdf::text(*member.address, pdfStyle(8, false, PdfColors::secondary)));
    lines.append(Pdf::space(2));
    lines.append(contactRow(member));
    PdfBoxStyle column;
    column.maxWidth = 280;
    return Pdf::box(column, Pdf::column(lines, PdfColumn::Cross::Start));
}

PdfNodePtr PdfMemberCard::contactRow(const Member& member)
{
    QList<PdfRow::Item> items;
    const bool hasPhone = nonEmpty(member.phoneNumber);
    const bool hasEmail = nonEmpty(member.email);
    if (hasPhone)
        items.append({Pdf::text(QStringLiteral("Ph: ") + *member.phoneNumber, pdfStyle(8), PdfAlign::Start, 1)});
    if (hasPhone && hasEmail)
        items.append({Pdf::hspace(12)});
    if (hasEmail)
        items.append({Pdf::text(QStringLiteral("Email: ") + *member.email, pdfStyle(8), PdfAlign::Start, 1)});
    return std::make_shared<PdfRow>(items, PdfRow::Main::Start, PdfRow::Cross::Center);
}
