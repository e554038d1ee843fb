#include "services/directory/proof_sheet_service.h"

#include "database/app_database.h"
#include "services/directory/pdf_helper.h"
#include "services/directory/pdf_member_card.h"
#include "services/directory/pdf_sharing.h"
#include "services/directory/pdf_style.h"
#include "utils/dob_format.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <numeric>

namespace {

constexpr double s_cellGap = 6;
constexpr double s_paddingX = 4;
constexpr double s_paddingY = 3;
// The room a correction is written in: one ruled line per this much height.
constexpr double s_writingLine = 16;
constexpr double s_ruleWidth = 0.5;

// The most lines one field takes; what goes beyond ends in "…". They keep the head of a sheet well
// within a page whatever was typed.
constexpr int s_fieldLines = 6;
constexpr int s_addressLines = 12;
constexpr int s_messageLines = 12;
constexpr int s_nameLines = 4;
constexpr int s_personLines = 4;
// Empty rows under the persons of a family, for the ones it wants added.
constexpr int s_blankPersonRows = 2;

const QList<int> s_fieldFlex = {2, 5, 5};
const QList<int> s_personFlex = {2, 6, 3, 3, 4};

bool nonEmpty(const OptionalText& text)
{
    return text && !text->isEmpty();
}

/// A row of cells side by side, each a share of the width by its flex weight. A cell shows its content
/// at the top; a ruled cell gets writing lines: under its content (`writingRoom` points are left for
/// them), or, when it has no content, one line per 16 points over the row's whole height, so that a
/// long field has as many lines beside it as it takes.
class PdfProofRow : public PdfNode
{
public:
    struct Cell
    {
        PdfNodePtr content;
        int flex = 1;
        bool ruled = false;
    };

    PdfProofRow(QList<Cell> cells, double minHeight, double writingRoom, std::optional<QRgb> fill)
        : m_cells(std::move(cells))
        , m_minHeight(minHeight)
        , m_writingRoom(writingRoom)
        , m_fill(fill)
    {
    }
    double height(PdfCanvas& canvas, double width) override
    {
        const QList<double> w = widths(width);
        double tallest = 0;
        for (qsizetype i = 0; i < m_cells.size(); ++i)
            if (m_cells[i].content)
                tallest = std::max(tallest, m_cells[i].content->height(canvas, w[i]));
        return std::max(m_minHeight, tallest + 2 * s_paddingY + m_writingRoom);
    }
    double naturalWidth(PdfCanvas&) override { return 0; }
    bool fillsWidth() const override { return true; }
    void draw(PdfCanvas& canvas, double x, double y, double width, double height) override
    {
        cairo_t* cr = canvas.cairo();
        if (m_fill) {
            canvas.setColor(*m_fill);
            cairo_rectangle(cr, x, y, width, height);
            cairo_fill(cr);
        }
        const QList<double> w = widths(width);
        double cx = x + s_paddingX;
        for (qsizetype i = 0; i < m_cells.size(); ++i) {
            const Cell& cell = m_cells[i];
            if (cell.content)
                cell.content->draw(canvas, cx, y + s_paddingY, w[i], cell.content->height(canvas, w[i]));
            cx += w[i] + s_cellGap;
        }
        // The writing lines of the whole row as one path: one stroke instead of one per cell.
        bool anyRuled = false;
        cx = x + s_paddingX;
        for (qsizetype i = 0; i < m_cells.size(); ++i) {
            const Cell& cell = m_cells[i];
            if (cell.ruled) {
                const double lowest = y + height - 2;
                // Under a content only its writing line; an empty cell is lined from the bottom up.
                const double highest = cell.content ? lowest : y + s_writingLine - 4;
                for (double ly = lowest; ly >= highest - 0.01; ly -= s_writingLine) {
                    cairo_move_to(cr, cx, ly);
                    cairo_line_to(cr, cx + w[i], ly);
                }
                anyRuled = true;
            }
            cx += w[i] + s_cellGap;
        }
        if (anyRuled) {
            canvas.setColor(PdfColors::notesLine);
            cairo_set_line_width(cr, s_ruleWidth);
            cairo_stroke(cr);
        }
    }

private:
    QList<double> widths(double width) const
    {
        const int total
            = std::accumulate(m_cells.cbegin(), m_cells.cend(), 0, [](int sum, const Cell& c) { return sum + c.flex; });
        const double room = std::max(0.0, width - 2 * s_paddingX - s_cellGap * double(m_cells.size() - 1));
        QList<double> result;
        for (const Cell& cell : m_cells)
            result.append(room * cell.flex / std::max(1, total));
        return result;
    }

    QList<Cell> m_cells;
    double m_minHeight;
    double m_writingRoom;
    std::optional<QRgb> m_fill;
};

/// A family's sheet: what heads it (message, photo, member fields), then the table of its persons.
/// Taller than a page, it offers itself in pieces: the head with as many persons as fit, then the
/// rest of the table on the next page(s) under the family's "(continued)" line and the table's header
/// row again. The last `keptTogether` rows (the empty rows for new persons) go with the row before
/// them: a page of empty rows alone would say nothing about whose they are.
class PdfProofSheet : public PdfNode
{
public:
    PdfProofSheet(
        QList<PdfNodePtr> head, PdfNodePtr headerRow, QList<PdfNodePtr> rows, PdfNodePtr continued, int keptTogether)
        : m_head(std::move(head))
        , m_headerRow(std::move(headerRow))
        , m_rows(std::move(rows))
        , m_continued(std::move(continued))
        , m_keptTogether(keptTogether)
        , m_whole(Pdf::column(m_head + QList<PdfNodePtr>{m_headerRow} + m_rows))
    {
    }
    double height(PdfCanvas& canvas, double width) override { return m_whole->height(canvas, width); }
    double naturalWidth(PdfCanvas& canvas) override { return m_whole->naturalWidth(canvas); }
    bool fillsWidth() const override { return true; }
    void draw(PdfCanvas& canvas, double x, double y, double width, double height) override
    {
        m_whole->draw(canvas, x, y, width, height);
    }
    QList<PdfNodePtr> splitToFit(PdfCanvas& canvas, double width, double room) override
    {
        QList<PdfNodePtr> pieces;
        QList<PdfNodePtr> piece = m_head + QList<PdfNodePtr>{m_headerRow};
        double used = 0;
        for (const PdfNodePtr& node : std::as_const(piece))
            used += node->height(canvas, width);
        const double restart = m_continued->height(canvas, width) + m_headerRow->height(canvas, width);
        // The rows in the units a page break may not divide.
        QList<QList<PdfNodePtr>> units;
        const qsizetype firstKept = std::max<qsizetype>(1, m_rows.size() - m_keptTogether);
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            if (i < firstKept || units.isEmpty())
                units.append({m_rows[i]});
            else
                units.last().append(m_rows[i]);
        }
        bool pieceHasRows = false;
        for (const QList<PdfNodePtr>& unit : std::as_const(units)) {
            double h = 0;
            for (const PdfNodePtr& row : unit)
                h += row->height(canvas, width);
            if (used + h > room + 1e-6) {
                if (!pieceHasRows)
                    return {}; // not even one row fits under what must head it
                pieces.append(Pdf::column(piece));
                piece = {m_continued, m_headerRow};
                used = restart;
                pieceHasRows = false;
                if (used + h > room + 1e-6)
                    return {};
            }
            piece += unit;
            used += h;
            pieceHasRows = true;
        }
        pieces.append(Pdf::column(piece));
        return pieces;
    }

private:
    QList<PdfNodePtr> m_head;
    PdfNodePtr m_headerRow;
    QList<PdfNodePtr> m_rows;
    PdfNodePtr m_continued;
    int m_keptTogether = 0;
    PdfNodePtr m_whole;
};

/// A paragraph that every sheet of a document shows alike (the office's message): shaped and broken
/// into lines once, then drawn on each page as it is. (A PdfText shapes itself again for every
/// page, which for a thousand sheets costs more than the rest of the text.)
class PdfKeptText : public PdfNode
{
public:
    PdfKeptText(QString text, PdfTextStyle style, int maxLines)
        : m_text(PdfText::prepared(text, maxLines))
        , m_style(style)
        , m_maxLines(maxLines)
    {
    }
    double height(PdfCanvas& canvas, double width) override { return shapedFor(canvas, width).height(); }
    double naturalWidth(PdfCanvas& canvas) override
    {
        if (!m_natural)
            m_natural = PdfCanvas::size(canvas.shapeOwn(m_text, m_style)).width();
        return *m_natural;
    }
    void draw(PdfCanvas& canvas, double x, double y, double width, double) override
    {
        shapedFor(canvas, width);
        canvas.drawText(m_shaped, x, y, m_style.color);
    }

private:
    QSizeF shapedFor(PdfCanvas& canvas, double width)
    {
        if (!m_shaped || width != m_width) {
            // shape() counts the characters no face can show, once per document.
            if (!m_shaped)
                m_shaped = canvas.shape(m_text, m_style);
            if (m_shaped.isShared())
                m_shaped = canvas.shapeOwn(m_text, m_style);
            PdfCanvas::setWrapWidth(m_shaped, width, m_maxLines);
            m_width = width;
            m_size = PdfCanvas::size(m_shaped);
        }
        return m_size;
    }

    QString m_text;
    PdfTextStyle m_style;
    int m_maxLines;
    PdfShapedText m_shaped;
    double m_width = -1;
    QSizeF m_size;
    std::optional<double> m_natural;
};

PdfNodePtr wrapped(const QString& text, const PdfTextStyle& style, int maxLines)
{
    // Words stay whole; only a word wider than its cell (an e-mail address) breaks inside.
    return std::make_shared<PdfText>(text, style, PdfAlign::Start, maxLines);
}

/// A stored value as the sheet shows it: the text, or a grey dash when nothing is stored.
PdfNodePtr valueText(const QString& value, int maxLines = s_fieldLines)
{
    if (value.isEmpty())
        return Pdf::text(QStringLiteral("\u2014"), pdfStyle(9, false, PdfColors::secondary));
    return wrapped(PdfHelper::isolated(value), pdfStyle(9), maxLines);
}

PdfNodePtr headerRow(const QStringList& titles, const QList<int>& flex)
{
    QList<PdfProofRow::Cell> cells;
    for (qsizetype i = 0; i < titles.size(); ++i)
        cells.append({Pdf::text(titles[i], pdfStyle(8, true, PdfColors::white), PdfAlign::Start, 1), flex[i]});
    return std::make_shared<PdfProofRow>(cells, 16, 0, PdfColors::accent);
}

PdfNodePtr fieldRow(const QString& label, PdfNodePtr value, int index)
{
    return std::make_shared<PdfProofRow>(
        QList<PdfProofRow::Cell>{
            {Pdf::text(label, pdfStyle(8, true, PdfColors::secondary), PdfAlign::Start, 2), s_fieldFlex[0]},
            {std::move(value), s_fieldFlex[1]}, {{}, s_fieldFlex[2], true}},
        22, 0, index % 2 == 0 ? std::optional<QRgb>(PdfColors::lightFill) : std::nullopt);
}

PdfNodePtr personRow(const QStringList& values, int index)
{
    QList<PdfProofRow::Cell> cells;
    for (qsizetype i = 0; i < values.size(); ++i) {
        // The code is how the office finds the person again: it is not for correcting.
        const bool ruled = i > 0;
        PdfNodePtr content = i == 0 ? Pdf::text(values[i], pdfStyle(8, true), PdfAlign::Start, 1)
                                    : valueText(values[i], s_personLines);
        cells.append({std::move(content), s_personFlex[i], ruled});
    }
    return std::make_shared<PdfProofRow>(
        cells, 34, s_writingLine, index % 2 == 0 ? std::optional<QRgb>(PdfColors::lightFill) : std::nullopt);
}

PdfNodePtr blankPersonRow(int index)
{
    QList<PdfProofRow::Cell> cells{
        {Pdf::text(QStringLiteral("new"), pdfStyle(8, false, PdfColors::secondary), PdfAlign::Start, 1),
            s_personFlex[0]}};
    for (qsizetype i = 1; i < s_personFlex.size(); ++i)
        cells.append({{}, s_personFlex[i], true});
    return std::make_shared<PdfProofRow>(
        cells, 24, 0, index % 2 == 0 ? std::optional<QRgb>(PdfColors::lightFill) : std::nullopt);
}

PdfNodePtr subheading(const QString& text)
{
    return Pdf::column(
        {Pdf::space(12), Pdf::text(text, pdfStyle(11, true, PdfColors::accent), PdfAlign::Start, 1), Pdf::space(4)});
}

QString dateText(const QDate& date)
{
    return QLocale::c().toString(date, QStringLiteral("dd MMM yyyy"));
}

PdfNodePtr messageBox(const ProofSheetRequest& request, const QDate& printed)
{
    QList<PdfNodePtr> lines;
    const QString message = request.message.text.trimmed();
    if (!message.isEmpty()) {
        lines.append(std::make_shared<PdfKeptText>(message, pdfStyle(9.5), s_messageLines));
        lines.append(Pdf::space(6));
    }
    const QString org = PdfHelper::isolated(request.orgName);
    const QString back = request.message.returnBy
        ? QStringLiteral("Please return it to %1 by %2.").arg(org, dateText(*request.message.returnBy))
        : QStringLiteral("Please return it to %1.").arg(org);
    lines.append(std::make_shared<PdfKeptText>(back, pdfStyle(9.5, true, PdfColors::accent), 3));
    lines.append(Pdf::space(3));
    lines.append(std::make_shared<PdfKeptText>(
        QStringLiteral("Printed %1").arg(dateText(printed)), pdfStyle(8, false, PdfColors::secondary), 1));
    PdfBoxStyle box;
    box.padding(10, 8);
    box.borderColor = PdfColors::accent;
    box.borderWidth = 0.75;
    box.radius = 4;
    box.marginBottom = 12;
    return Pdf::box(box, Pdf::column(lines));
}

PdfPhotoFetch photoOf(const Member& member, const PdfDirectoryInput& input)
{
    if (input.photos)
        return [source = input.photos, id = member.id] { return source->photo(id); };
    if (!nonEmpty(member.familyPhotoBase64))
        return {};
    return [stored = member.familyPhotoBase64] { return DatabasePhotoSource::decodeStoredPhoto(stored->toUtf8()); };
}

QString regionText(const Member& member, const QList<Region>& regions)
{
    if (!nonEmpty(member.regionCode))
        return {};
    const QString name = DirectoryRules::regionName(member.regionCode, regions);
    if (name.isEmpty())
        return QStringLiteral("%1 (no such region)").arg(*member.regionCode);
    return QStringLiteral("%1 (%2)").arg(PdfHelper::isolated(name), *member.regionCode);
}

/// What every sheet of a document shows alike, made once per document.
struct SharedParts
{
    PdfNodePtr message;
    PdfNodePtr photoNote;
};

PdfNodePtr sheetOf(
    const Member& member, const QList<MemberFamily>& family, const PdfDirectoryInput& input, const SharedParts& shared)
{
    const DirectoryData& data = input.data;
    QString familyLine = DirectoryRules::familyLine(member);
    if (nonEmpty(member.memberFamilyName))
        familyLine = PdfHelper::withIsolatedPrefix(familyLine, *member.memberFamilyName);
    auto identity = std::make_shared<PdfRow>(
        QList<PdfRow::Item>{{PdfMemberCard::photoBox(photoOf(member, input), PdfMemberCard::photoDescription(member))},
            {Pdf::hspace(14)},
            {Pdf::column({
                 Pdf::tagged("H2", wrapped(member.memberName, pdfStyle(14, true), s_nameLines)),
                 Pdf::space(2),
                 wrapped(familyLine, pdfStyle(10, true, PdfColors::accent), 3),
                 Pdf::space(6),
                 Pdf::text(QStringLiteral("Member code %1").arg(member.memberCode),
                     pdfStyle(8, false, PdfColors::secondary), PdfAlign::Start, 1),
             }),
                1}},
        PdfRow::Main::Start, PdfRow::Cross::Start);

    const QList<std::pair<QString, PdfNodePtr>> fields{
        {QStringLiteral("Name"), valueText(member.memberName, s_nameLines)},
        {QStringLiteral("Family name"), valueText(member.memberFamilyName.value_or(QString()))},
        {QStringLiteral("Phone"), valueText(member.phoneNumber.value_or(QString()))},
        {QStringLiteral("E-mail"), valueText(member.email.value_or(QString()))},
        {QStringLiteral("Address"), valueText(member.address.value_or(QString()), s_addressLines)},
        {QStringLiteral("Region"), valueText(regionText(member, data.regions))},
        // Whether a photo is stored shows in the box above ("No Photo" when none).
        {QStringLiteral("Photo"), shared.photoNote},
    };
    QList<PdfNodePtr> head{shared.message, identity, subheading(QStringLiteral("The family")),
        headerRow({QStringLiteral("Field"), QStringLiteral("On file"), QStringLiteral("Correction")}, s_fieldFlex)};
    for (qsizetype i = 0; i < fields.size(); ++i)
        head.append(fieldRow(fields[i].first, fields[i].second, int(i)));
    head.append(subheading(QStringLiteral("Family members")));

    QList<PdfNodePtr> rows;
    for (qsizetype i = 0; i < family.size(); ++i) {
        const MemberFamily& person = family[i];
        const QString dob
            = nonEmpty(person.dateOfBirth) ? formatDob(person.dateOfBirth, QStringLiteral("dd MMM yyyy")) : QString();
        rows.append(
            personRow({QString::number(person.familyMemberCode), person.familyMemberName,
                          DirectoryRules::relationLabel(person.relationCode, data.relationships, DirectoryFormat::Pdf),
                          dob, person.phoneNumber.value_or(QString())},
                int(i)));
    }
    for (int i = 0; i < s_blankPersonRows; ++i)
        rows.append(blankPersonRow(int(family.size()) + i));
    PdfNodePtr continued
        = Pdf::column({wrapped(QStringLiteral("%1 (continued)").arg(PdfHelper::isolated(member.memberName)),
                           pdfStyle(11, true, PdfColors::accent), 3),
            Pdf::space(6)});
    return std::make_shared<PdfProofSheet>(head,
        headerRow({QStringLiteral("Code"), QStringLiteral("Name"), QStringLiteral("Relation"),
                      QStringLiteral("Date of birth"), QStringLiteral("Phone")},
            s_personFlex),
        rows, continued, s_blankPersonRows);
}

} // namespace

QList<Member> ProofSheetService::families(const QList<Member>& members, const std::optional<QSet<qint64>>& only)
{
    QList<Member> chosen;
    for (const Member& member : members)
        if (!only || only->contains(member.memberCode))
            chosen.append(member);
    return DirectoryRules::directoryOrder(std::move(chosen));
}

void ProofSheetService::expectPhotos(const PdfDirectoryInput& input, const QList<Member>& families)
{
    if (!input.photos)
        return;
    QList<qint64> order;
    order.reserve(families.size());
    for (const Member& member : families)
        order.append(member.id);
    input.photos->expect(order);
}

PdfDocument ProofSheetService::build(
    const PdfDirectoryInput& input, const QList<Member>& families, const ProofSheetRequest& request)
{
    const QDateTime now = DirectoryClock::now();
    const auto persons = DirectoryRules::familiesByMember(input.data.memberFamilies);
    PdfDocument document(PdfPageSetup::of({request.paper}));
    document.setMetadata({QStringLiteral("Directory proof sheets \u2014 %1").arg(request.orgName), request.orgName,
        QStringLiteral("Kinfolio"), now});
    const PdfNodePtr header = PdfHelper::pageHeader(QStringLiteral("Directory proof"), request.orgName);
    const SharedParts shared{messageBox(request, now.date()),
        std::make_shared<PdfKeptText>(
            QStringLiteral("As shown above; send a new one to change it"), pdfStyle(9), s_fieldLines)};
    for (const Member& member : families) {
        const QString label = QStringLiteral("The proof sheet of member %1 (%2)")
                                  .arg(PdfHelper::excerpt(member.memberName))
                                  .arg(member.memberCode);
        // familiesByMember orders each family by its persons' codes.
        PdfNodePtr sheet = sheetOf(member, persons.value(member.id), input, shared);
        document.addSection(header, {PdfBlock{std::move(sheet), label, {}}}, PdfOutlineEntry{member.memberName});
    }
    if (families.isEmpty()) {
        const QString none = request.changedSince
            ? QStringLiteral("No family has changed since %1.").arg(dateText(*request.changedSince))
            : QStringLiteral("The directory has no families yet.");
        document.addSection(header, {PdfBlock{Pdf::text(none, pdfStyle(11), PdfAlign::Start, 2), {}, {}}});
    }
    return document;
}

QString ProofSheetService::fileName(const QDateTime& localTime)
{
    return QStringLiteral("ProofSheets_") + DirectoryRules::fileStamp(localTime) + QStringLiteral(".pdf");
}

QString ProofSheetService::familyFileName(const Member& member, QSet<QString>& taken)
{
    QString base = member.memberName.trimmed();
    const QString family = member.memberFamilyName.value_or(QString()).trimmed();
    if (!family.isEmpty() && family != base)
        base += QStringLiteral(" - ") + family;
    // Characters no file system takes or that mean something to one: separators, the reserved
    // punctuation of Windows, control characters; runs of blanks become one space.
    QString safe;
    for (const QChar c : std::as_const(base)) {
        if (c.isSpace())
            safe += u' ';
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || QStringLiteral("/\\:*?\"<>|").contains(c))
            safe += u'_';
        else
            safe += c;
    }
    safe = safe.simplified();
    // Not hidden, and no trailing dot or blank (Windows drops them).
    while (safe.startsWith(u'.') || safe.startsWith(u' '))
        safe.remove(0, 1);
    constexpr qsizetype maxLength = 120;
    if (safe.size() > maxLength)
        safe.truncate(safe.at(maxLength - 1).isHighSurrogate() ? maxLength - 1 : maxLength);
    while (safe.endsWith(u'.') || safe.endsWith(u' '))
        safe.chop(1);
    if (safe.isEmpty())
        safe = QStringLiteral("Member %1").arg(member.memberCode);
    // The device names of Windows are reserved with any extension.
    static const QRegularExpression reserved(
        QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])$"), QRegularExpression::CaseInsensitiveOption);
    if (reserved.match(safe).hasMatch())
        safe += u'_';
    QString name = safe + QStringLiteral(".pdf");
    for (int n = 2; taken.contains(name.toCaseFolded()); ++n)
        name = QStringLiteral("%1 (%2).pdf").arg(safe).arg(n);
    taken.insert(name.toCaseFolded());
    return name;
}

QCoro::Task<PdfGlyphReport> ProofSheetService::generate(
    std::shared_ptr<AppDatabase> database, ProofSheetRequest request, ShareSheet& shareSheet)
{
    // The reads run on the database's worker, the layout on a pool thread.
    auto render = [database, request] {
        return DirectoryPdfService::load(database).then(
            QtFuture::Launch::Async, [request](const PdfDirectoryInput& input) {
                const QList<Member> chosen = families(input.data.members, request.onlyMemberCodes);
                expectPhotos(input, chosen);
                return PdfSharing::rendered(build(input, chosen, request));
            });
    };
    QCoro::Task<PdfGlyphReport> sharing
        = PdfSharing::renderAndShare(std::move(render), fileName(DirectoryClock::now()), shareSheet);
    co_return co_await sharing;
}
