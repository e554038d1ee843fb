#include "services/directory/pdf_document.h"

#include "services/directory/pdf_helper.h"
#include "services/directory/pdf_style.h"
#include "utils/kinfolio_error.h"

#include <QBuffer>
#include <QDebug>
#include <QIODevice>
#include <QMap>

#include <cairo-pdf.h>

#include <cmath>
#include <memory>
#include <optional>

namespace {

/// A PDF text string that holds any text safely: UTF-16BE with its byte order mark, in hex.
QByteArray pdfTextString(const QString& text)
{
    QByteArray utf16("\xFE\xFF", 2);
    utf16.reserve(2 + text.size() * 2);
    for (const QChar c : text) {
        utf16.append(char(c.unicode() >> 8));
        utf16.append(char(c.unicode() & 0xFF));
    }
    return '<' + utf16.toHex().toUpper() + '>';
}

/// Passes cairo's output on to the device in large pieces (cairo writes every number and keyword
/// on its own), and keeps what it writes from `capture()` on: the document structure, catalog and
/// trailer, which `addUpdate` completes with what cairo cannot write.
class PdfOutput
{
public:
    explicit PdfOutput(QIODevice* device)
        : m_device(device)
    {
        m_buffer.reserve(s_piece);
    }

    void write(const char* data, qsizetype length)
    {
        m_buffer.append(data, length);
        m_written += length;
        if (m_capturing) {
            m_captured.append(data, length);
            // Not on every write: a font's stream may run on for a while without an object's end.
            if (m_captured.size() >= m_digestAt)
                digest();
        }
        if (m_buffer.size() >= s_piece)
            flush();
    }
    /// Hands what is buffered to the device; false once a write has failed.
    bool flush()
    {
        if (!m_buffer.isEmpty() && !m_failed)
            m_failed = m_device->write(m_buffer) != m_buffer.size();
        m_buffer.resize(0);
        return !m_failed;
    }
    bool failed() const { return m_failed; }
    /// Keeps a copy of everything written from here on.
    void capture() { m_capturing = true; }

    /// Appends an update that gives the catalog a /Lang entry and every "Figure" structure element,
    /// in the order they were written, its alternative text from `figureTexts`: new versions of
    /// those objects, a cross-reference section for them and a trailer leading back to cairo's own.
    bool addUpdate(const QByteArray& language, const QStringList& figureTexts)
    {
        const QByteArray text = m_kept + m_captured;
        const qsizetype trailer = text.lastIndexOf("trailer");
        const qsizetype startxref = text.lastIndexOf("startxref");
        if (trailer < 0 || startxref < trailer)
            return false;
        QByteArray dictionary = text.mid(trailer + 7, startxref - trailer - 7).trimmed();
        if (!dictionary.startsWith("<<") || !dictionary.endsWith(">>"))
            return false;
        dictionary.chop(2);
        const qsizetype root = dictionary.indexOf("/Root ");
        if (root < 0)
            return false;
        const QByteArray catalogNumber = dictionary.mid(root + 6, dictionary.indexOf(' ', root + 6) - root - 6);
        const QByteArray previous = text.mid(startxref + 9).split('%').first().trimmed();

        // Object number → its new body (from "<<" to the closing ">>").
        QMap<int, QByteArray> objects;
        auto body = [&](qsizetype from, int* number) -> std::pair<qsizetype, qsizetype> {
            // The object around `from`: "N 0 obj\n" before it, "endobj" after it.
            const qsizetype header = text.lastIndexOf(" 0 obj", from);
            const qsizetype end = text.indexOf("endobj", from);
            if (header < 0 || end < 0)
                return {-1, -1};
            qsizetype digits = header;
            while (digits > 0 && text.at(digits - 1) >= '0' && text.at(digits - 1) <= '9')
                --digits;
            *number = text.mid(digits, header - digits).toInt();
            return {text.indexOf("<<", header), end};
        };

        static const QByteArray typeKey = QByteArrayLiteral("<< /Type /Catalog");
        const qsizetype catalog = text.lastIndexOf(QByteArray(catalogNumber + " 0 obj"));
        const qsizetype type = catalog < 0 ? -1 : text.indexOf(typeKey, catalog);
        if (type < 0 || text.mid(catalog, text.indexOf("endobj", catalog) - catalog).contains("/Lang"))
            return false;
        int number = 0;
        auto [open, close] = body(type, &number);
        if (open < 0 || QByteArray::number(number) != catalogNumber)
            return false;
        objects.insert(number,
            typeKey + "\n   /Lang (" + language + ")" + text.mid(open + typeKey.size(), close - open - typeKey.size()));

        static const QByteArray figureKey = QByteArrayLiteral("/S /Figure\n");
        qsizetype at = text.indexOf("/Type /StructElem");
        for (const QString& alt : figureTexts) {
            at = text.indexOf(figureKey, at);
            if (at < 0)
                return false;
            auto [from, to] = body(at, &number);
            if (from < 0)
                return false;
            QByteArray element = text.mid(from, to - from).trimmed();
            if (!alt.isEmpty())
                element.insert(element.indexOf(figureKey) + figureKey.size(), "   /Alt " + pdfTextString(alt) + "\n");
            objects.insert(number, element);
            at += figureKey.size();
        }

        QByteArray update = "\n";
        QList<std::pair<int, qint64>> offsets;
        for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
            offsets.append({it.key(), m_written + update.size()});
            update += QByteArray::number(it.key()) + " 0 obj\n" + it.value() + "\nendobj\n";
        }
        const qint64 xrefAt = m_written + update.size();
        update += "xref\n0 1\n0000000000 65535 f \n";
        for (const auto& [object, offset] : std::as_const(offsets))
            update += QByteArray::number(object) + " 1\n" + QByteArray::number(offset).rightJustified(10, '0')
                + " 00000 n \n";
        update += "trailer\n" + dictionary.trimmed() + " /Prev " + previous + " >>\nstartxref\n"
            + QByteArray::number(xrefAt) + "\n%%EOF\n";
        m_capturing = false;
        write(update.constData(), update.size());
        return true;
    }

private:
    /// Of the whole objects captured so far, keeps the ones addUpdate needs (the catalog and the
    /// figures) and lets go of the rest: a tagged directory's structure runs to megabytes.
    void digest()
    {
        qsizetype start = 0;
        for (qsizetype end = m_captured.indexOf("endobj"); end >= 0; end = m_captured.indexOf("endobj", start)) {
            const QByteArrayView object(m_captured.constData() + start, end + 6 - start);
            if (object.contains(QByteArrayView("/S /Figure\n")) || object.contains(QByteArrayView("/Type /Catalog")))
                m_kept.append(object);
            start = end + 6;
        }
        m_captured.remove(0, start);
        m_digestAt = m_captured.size() + s_piece;
    }

    static constexpr qsizetype s_piece = 256 * 1024;
    QIODevice* m_device;
    QByteArray m_buffer;
    qint64 m_written = 0;
    bool m_failed = false;
    bool m_capturing = false;
    QByteArray m_captured;
    QByteArray m_kept;
    qsizetype m_digestAt = s_piece;
};

cairo_status_t writeToDevice(void* closure, const unsigned char* data, unsigned int length)
{
    auto* output = static_cast<PdfOutput*>(closure);
    output->write(reinterpret_cast<const char*>(data), length);
    return output->failed() ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
}

} // namespace

QString PdfGlyphReport::message(qsizetype listed) const
{
    if (isEmpty())
        return {};
    QStringList names;
    for (qsizetype i = 0; i < std::min(listed, texts.size()); ++i)
        names.append(QStringLiteral("“%1”").arg(PdfHelper::excerpt(texts[i])));
    QString list = names.join(QStringLiteral(", "));
    if (texts.size() > listed)
        list += QStringLiteral(" and %1 more").arg(texts.size() - listed);
    QStringList codes;
    for (qsizetype i = 0; i < std::min<qsizetype>(characters.size(), 10); ++i)
        codes.append(QStringLiteral("U+%1").arg(quint32(characters[i]), 4, 16, QChar(u'0')).toUpper());
    if (characters.size() > 10)
        codes.append(QStringLiteral("%1 more").arg(characters.size() - 10));
    return QStringLiteral("%1 %2 print as boxes because no installed font has a glyph for %3 (%4), in %5.")
        .arg(missingGlyphs)
        .arg(missingGlyphs == 1 ? QStringLiteral("character") : QStringLiteral("characters"))
        .arg(characters.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"))
        .arg(codes.join(QStringLiteral(", ")))
        .arg(list);
}

void PdfDocument::addPage(PdfNodePtr content, Placement placement, std::optional<PdfOutlineEntry> outline)
{
    m_parts.append({std::move(content), placement, false, {}, std::move(outline)});
}

void PdfDocument::addSection(
    PdfNodePtr header, QList<PdfBlock> blocks, std::optional<PdfOutlineEntry> outline, int slotsPerPage)
{
    m_parts.append({std::move(header), Placement::TopLeft, true, std::move(blocks), std::move(outline),
        std::max(1, slotsPerPage)});
}

namespace {

/// The pages of a booklet, recorded one by one while they are laid out and placed on the sheets once
/// all are known: the outer sheet's front holds the last page and the first, its back the second and
/// the one before the last, and so on inwards.
class BookletPages
{
public:
    BookletPages(const PdfPageSetup& setup)
        : m_setup(setup)
    {
    }
    ~BookletPages()
    {
        endPage();
        for (cairo_surface_t* page : std::as_const(m_pages))
            cairo_surface_destroy(page);
    }
    BookletPages(const BookletPages&) = delete;
    BookletPages& operator=(const BookletPages&) = delete;

    /// Starts recording a page; the returned context draws on it until endPage.
    cairo_t* beginPage()
    {
        endPage();
        const cairo_rectangle_t extents{0, 0, m_setup.pageWidth, m_setup.pageHeight};
        m_pages.append(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents));
        m_cairo = cairo_create(m_pages.last());
        return m_cairo;
    }
    void endPage()
    {
        if (m_cairo)
            cairo_destroy(m_cairo);
        m_cairo = nullptr;
    }
    int pageCount() const { return int(m_pages.size()); }

    /// Places the pages (a multiple of four) two to a side on the sheets of `cairo`'s surface, each in
    /// the middle of its half, unscaled.
    void impose(cairo_t* cairo) const
    {
        const int n = pageCount();
        const double half = m_setup.sheetWidth / 2;
        const double dx = (half - m_setup.pageWidth) / 2;
        const double dy = (m_setup.sheetHeight - m_setup.pageHeight) / 2;
        for (int sheet = 0; sheet < n / 4; ++sheet) {
            // Left and right page (1-based) of the front and of the back. Flipped on the short edge,
            // the back's left half lies behind the front's right half.
            const int sides[2][2] = {{n - 2 * sheet, 2 * sheet + 1}, {2 * sheet + 2, n - 2 * sheet - 1}};
            for (const auto& side : sides) {
                for (int i = 0; i < 2; ++i) {
                    cairo_save(cairo);
                    cairo_translate(cairo, i * half + dx, dy);
                    cairo_set_source_surface(cairo, m_pages[side[i] - 1], 0, 0);
                    cairo_paint(cairo);
                    cairo_restore(cairo);
                }
                cairo_show_page(cairo);
            }
        }
    }

private:
    PdfPageSetup m_setup;
    QList<cairo_surface_t*> m_pages;
    cairo_t* m_cairo = nullptr;
};

} // namespace

void PdfDocument::write(QIODevice& out)
{
    const bool booklet = m_setup.booklet;
    PdfOutput output(&out);
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_pdf_surface_create_for_stream(&writeToDevice, &output, booklet ? m_setup.sheetWidth : m_setup.pageWidth,
            booklet ? m_setup.sheetHeight : m_setup.pageHeight),
        &cairo_surface_destroy);
    cairo_pdf_surface_restrict_to_version(surface.get(), CAIRO_PDF_VERSION_1_5);
    auto setMetadata = [&](cairo_pdf_metadata_t key, const QString& value) {
        if (!value.isEmpty())
            cairo_pdf_surface_set_metadata(surface.get(), key, value.toUtf8().constData());
    };
    setMetadata(CAIRO_PDF_METADATA_TITLE, m_metadata.title);
    setMetadata(CAIRO_PDF_METADATA_AUTHOR, m_metadata.author);
    setMetadata(
        CAIRO_PDF_METADATA_CREATOR, m_metadata.creator.isEmpty() ? QStringLiteral("Kinfolio") : m_metadata.creator);
    if (m_metadata.created.isValid())
        setMetadata(CAIRO_PDF_METADATA_CREATE_DATE,
            m_metadata.created.toOffsetFromUtc(m_metadata.created.offsetFromUtc()).toString(Qt::ISODate));
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), &cairo_destroy);
    // The canvas outlives the booklet's recorded pages: they refer to its photo carriers until they
    // are placed on the sheets.
    PdfCanvas canvas(cr.get(), m_setup.textScale);
    std::optional<BookletPages> bookletPages;
    if (booklet) {
        bookletPages.emplace(m_setup);
        canvas.setTagged(false);
    }
    // Links and destinations need a structure to hang in: without a root element cairo writes link
    // annotations whose structure entries point to objects it never writes (a damaged file).
    static const char* const s_root = "Document";
    if (!booklet)
        cairo_tag_begin(cr.get(), s_root, "");

    const double marginX = m_setup.marginX;
    const double marginY = m_setup.marginY;
    const double contentWidth = m_setup.contentWidth();
    const double contentHeight = m_setup.contentHeight();
    m_pageCount = 0;
    bool pageOpen = false;
    auto endPage = [&] {
        if (!pageOpen)
            return;
        pageOpen = false;
        if (!booklet) {
            cairo_show_page(cr.get());
            canvas.endPage();
            return;
        }
        if (m_pageCount > 1) {
            PdfText folio(QString::number(m_pageCount), pdfStyle(8, false, PdfColors::secondary), PdfAlign::Center, 1);
            const double h = folio.height(canvas, contentWidth);
            folio.draw(canvas, marginX, m_setup.pageHeight - (marginY + h) / 2, contentWidth, h);
        }
        bookletPages->endPage();
        canvas.setCairo(cr.get());
    };
    auto beginPage = [&] {
        endPage();
        pageOpen = true;
        ++m_pageCount;
        if (booklet)
            canvas.setCairo(bookletPages->beginPage());
    };
    int outlineParent = CAIRO_PDF_OUTLINE_ROOT;
    auto addOutline = [&](const std::optional<PdfOutlineEntry>& entry) {
        if (!entry || booklet)
            return;
        const QByteArray link = QByteArrayLiteral("page=") + QByteArray::number(m_pageCount);
        const int id = cairo_pdf_surface_add_outline(surface.get(),
            entry->level > 0 ? outlineParent : CAIRO_PDF_OUTLINE_ROOT,
            PdfHelper::excerpt(entry->title, 120).toUtf8().constData(), link.constData(), cairo_pdf_outline_flags_t(0));
        if (entry->level == 0)
            outlineParent = id;
    };
    auto addPage = [&](PdfNode& content, Placement placement) {
        const double h = content.height(canvas, contentWidth);
        double y = marginY;
        if (placement == Placement::Centered)
            y += (contentHeight - h) / 2;
        else if (placement == Placement::Bottom)
            y += contentHeight - h;
        content.draw(canvas, marginX, y, contentWidth, h);
    };

    for (Part& part : m_parts) {
        if (!part.isSection) {
            beginPage();
            addOutline(part.outline);
            addPage(*part.content, part.placement);
            endPage();
            continue;
        }

        const double headerHeight = part.content->height(canvas, contentWidth);
        const double bottom = marginY + contentHeight;
        const double room = contentHeight - headerHeight;
        const double slot = room / part.slotsPerPage;
        // The room a block of height h takes from the page: itself, or the slots it covers.
        auto taken
            = [&](double h) { return part.slotsPerPage > 1 ? std::max(1.0, std::ceil(h / slot - 1e-6)) * slot : h; };
        double y = 0;
        bool pageHasBlocks = false;
        bool outlined = false;
        auto beginSectionPage = [&] {
            beginPage();
            if (!outlined)
                addOutline(part.outline);
            outlined = true;
            part.content->draw(canvas, marginX, marginY, contentWidth, headerHeight);
            y = marginY + headerHeight;
            pageHasBlocks = false;
        };
        for (PdfBlock& block : part.blocks) {
            if (block.node->isPageBreak()) {
                if (pageOpen && pageHasBlocks)
                    endPage();
                continue;
            }
            const double h = block.node->height(canvas, contentWidth);
            if (h > room + 1e-6) {
                // Too tall for any page: split when the block allows it, each piece on a page of its own.
                const QList<PdfNodePtr> pieces = block.node->splitToFit(canvas, contentWidth, room);
                if (pieces.isEmpty()) {
                    const QString what
                        = block.label.isEmpty() ? QStringLiteral("A block of the document") : block.label;
                    throw KinfolioError(QStringLiteral("%1 is too tall to fit on one page (%2 points, %3 available).")
                                            .arg(what)
                                            .arg(h, 0, 'f', 0)
                                            .arg(room, 0, 'f', 0));
                }
                for (qsizetype i = 0; i < pieces.size(); ++i) {
                    const double pieceHeight = pieces[i]->height(canvas, contentWidth);
                    if (!pageOpen || pageHasBlocks)
                        beginSectionPage();
                    if (i == 0 && !block.destination.isEmpty())
                        canvas.destination(block.destination, marginX, y);
                    pieces[i]->draw(canvas, marginX, y, contentWidth, pieceHeight);
                    y += taken(pieceHeight);
                    pageHasBlocks = true;
                }
                block.node.reset();
                continue;
            }
            if (!pageOpen || (pageHasBlocks && y + h > bottom + 1e-6))
                beginSectionPage();
            if (!block.destination.isEmpty())
                canvas.destination(block.destination, marginX, y);
            block.node->draw(canvas, marginX, y, contentWidth, h);
            // Drawn: let the block go, with the photo it may hold.
            block.node.reset();
            y += taken(h);
            pageHasBlocks = true;
        }
        endPage();
    }
    if (booklet) {
        while (m_pageCount % 4 != 0) {
            beginPage();
            if (m_filler)
                addPage(*m_filler(), Placement::TopLeft);
            endPage();
        }
        bookletPages->impose(cr.get());
    }

    m_glyphReport = {canvas.missingGlyphs(), canvas.textsWithMissingGlyphs(), canvas.charactersWithoutGlyph()};
    if (!booklet)
        cairo_tag_end(cr.get(), s_root);
    cr.reset();
    // What cairo writes when it finishes (the structure, the catalog and the trailer) is kept for
    // the update below.
    output.capture();
    cairo_surface_finish(surface.get());
    bookletPages.reset();
    const cairo_status_t status = cairo_surface_status(surface.get());
    if (status != CAIRO_STATUS_SUCCESS)
        throw KinfolioError(
            QStringLiteral("The PDF could not be written: %1").arg(QString::fromUtf8(cairo_status_to_string(status))));
    // The language of the labels and the photos' descriptions, for screen readers: cairo has no way
    // to write either.
    if (!output.addUpdate(QByteArrayLiteral("en"), canvas.figureTexts()))
        qWarning("PDF directory: the document's language or its photo descriptions could not be recorded");
    if (!output.flush())
        throw KinfolioError(QStringLiteral("The PDF could not be written: %1").arg(out.errorString()));
}

QByteArray PdfDocument::toBytes()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    write(buffer);
    return bytes;
}
