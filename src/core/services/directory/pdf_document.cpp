#include "services/directory/pdf_document.h"

#include "services/directory/pdf_helper.h"
#include "utils/kinfolio_error.h"

#include <QBuffer>
#include <QDebug>
#include <QIODevice>

#include <cairo-pdf.h>

#include <memory>

namespace {

/// Passes cairo's output on to the device, keeping what a language entry needs: the document
/// catalog as written, the trailer and where the cross-reference table starts.
struct PdfOutput
{
    QIODevice* device = nullptr;
    qint64 written = 0;
    QByteArray catalog; ///< from the catalog's "<< /Type /Catalog" to its "endobj"
    bool catalogDone = false;
    QByteArray tail; ///< the last bytes written (trailer and startxref)

    bool write(const char* data, qint64 length)
    {
        if (device->write(data, length) != length)
            return false;
        written += length;
        return true;
    }

    /// Appends an update that gives the catalog a /Lang entry: the catalog again with the entry, a
    /// cross-reference section for it and a trailer leading back to cairo's own.
    bool addLanguage(const QByteArray& language)
    {
        static const QByteArray typeKey = QByteArrayLiteral("<< /Type /Catalog");
        const qsizetype type = catalog.indexOf(typeKey);
        const qsizetype end = catalog.indexOf("endobj");
        const qsizetype trailer = tail.lastIndexOf("trailer");
        const qsizetype startxref = tail.lastIndexOf("startxref");
        if (type < 0 || end < 0 || trailer < 0 || startxref < trailer || catalog.contains("/Lang"))
            return false;
        // The catalog's number, from the trailer's /Root entry (the object header may have come in
        // an earlier piece of cairo's output).
        const qsizetype root = tail.indexOf("/Root ", trailer);
        if (root < 0)
            return false;
        const QByteArray number = tail.mid(root + 6, tail.indexOf(' ', root + 6) - root - 6);
        const QByteArray previous = tail.mid(startxref + 9).split('%').first().trimmed();
        QByteArray dictionary = tail.mid(trailer + 7, startxref - trailer - 7).trimmed();
        if (!dictionary.startsWith("<<") || !dictionary.endsWith(">>"))
            return false;
        dictionary.chop(2);
        const qint64 objectAt = written + 1;
        QByteArray update = "\n" + number + " 0 obj\n" + catalog.left(type + typeKey.size()) + "\n   /Lang (" + language
            + ")" + catalog.mid(type + typeKey.size(), end + 6 - type - typeKey.size()) + "\n";
        const qint64 xrefAt = written + update.size();
        update += "xref\n0 1\n0000000000 65535 f \n" + number + " 1\n"
            + QByteArray::number(objectAt).rightJustified(10, '0') + " 00000 n \n";
        update += "trailer\n" + dictionary.trimmed() + " /Prev " + previous + " >>\nstartxref\n"
            + QByteArray::number(xrefAt) + "\n%%EOF\n";
        return write(update.constData(), update.size());
    }
};

cairo_status_t writeToDevice(void* closure, const unsigned char* data, unsigned int length)
{
    auto* output = static_cast<PdfOutput*>(closure);
    const auto* bytes = reinterpret_cast<const char*>(data);
    const QByteArrayView chunk(bytes, length);
    if (!output->catalogDone) {
        if (output->catalog.isEmpty()) {
            const qsizetype type = chunk.indexOf(QByteArrayView("<< /Type /Catalog"));
            if (type >= 0)
                output->catalog = QByteArray(bytes + type, length - type);
        } else {
            output->catalog.append(bytes, length);
        }
        if (output->catalog.contains("endobj"))
            output->catalogDone = true;
    }
    output->tail.append(bytes, length);
    if (output->tail.size() > 4096)
        output->tail.remove(0, output->tail.size() - 1024);
    return output->write(bytes, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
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

void PdfDocument::addSection(PdfNodePtr header, QList<PdfBlock> blocks, std::optional<PdfOutlineEntry> outline)
{
    m_parts.append({std::move(header), Placement::TopLeft, true, std::move(blocks), std::move(outline)});
}

void PdfDocument::write(QIODevice& out)
{
    PdfOutput output;
    output.device = &out;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_pdf_surface_create_for_stream(&writeToDevice, &output, pageWidth, pageHeight), &cairo_surface_destroy);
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
    PdfCanvas canvas(cr.get());
    // Links and destinations need a structure to hang in: without a root element cairo writes link
    // annotations whose structure entries point to objects it never writes (a damaged file).
    static const char* const s_root = "Document";
    cairo_tag_begin(cr.get(), s_root, "");

    m_pageCount = 0;
    bool pageOpen = false;
    auto endPage = [&] {
        if (pageOpen) {
            cairo_show_page(cr.get());
            canvas.endPage();
            pageOpen = false;
        }
    };
    auto beginPage = [&] {
        endPage();
        pageOpen = true;
        ++m_pageCount;
    };
    int outlineParent = CAIRO_PDF_OUTLINE_ROOT;
    auto addOutline = [&](const std::optional<PdfOutlineEntry>& entry) {
        if (!entry)
            return;
        const QByteArray link = QByteArrayLiteral("page=") + QByteArray::number(m_pageCount);
        const int id = cairo_pdf_surface_add_outline(surface.get(),
            entry->level > 0 ? outlineParent : CAIRO_PDF_OUTLINE_ROOT,
            PdfHelper::excerpt(entry->title, 120).toUtf8().constData(), link.constData(), cairo_pdf_outline_flags_t(0));
        if (entry->level == 0)
            outlineParent = id;
    };

    for (Part& part : m_parts) {
        if (!part.isSection) {
            beginPage();
            addOutline(part.outline);
            const double h = part.content->height(canvas, contentWidth);
            const double y = part.placement == Placement::Centered ? marginY + (contentHeight - h) / 2 : marginY;
            part.content->draw(canvas, marginX, y, contentWidth, h);
            endPage();
            continue;
        }

        const double headerHeight = part.content->height(canvas, contentWidth);
        const double bottom = marginY + contentHeight;
        const double room = contentHeight - headerHeight;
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
                    y += pieceHeight;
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
            y += h;
            pageHasBlocks = true;
        }
        endPage();
    }

    m_glyphReport = {canvas.missingGlyphs(), canvas.textsWithMissingGlyphs(), canvas.charactersWithoutGlyph()};
    cairo_tag_end(cr.get(), s_root);
    cr.reset();
    cairo_surface_finish(surface.get());
    const cairo_status_t status = cairo_surface_status(surface.get());
    if (status != CAIRO_STATUS_SUCCESS)
        throw KinfolioError(
            QStringLiteral("The PDF could not be written: %1").arg(QString::fromUtf8(cairo_status_to_string(status))));
    // The language of the labels, for screen readers (cairo has no way to say it).
    if (!output.addLanguage(QByteArrayLiteral("en")))
        qWarning("PDF directory: the document's language could not be recorded");
}

QByteArray PdfDocument::toBytes()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    write(buffer);
    return bytes;
}
