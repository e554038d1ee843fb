#include "services/directory/pdf_document.h"

#include "services/directory/pdf_helper.h"
#include "utils/kinfolio_error.h"

#include <QBuffer>
#include <QIODevice>

#include <cairo-pdf.h>

#include <memory>

namespace {

cairo_status_t writeToDevice(void* closure, const unsigned char* data, unsigned int length)
{
    auto* device = static_cast<QIODevice*>(closure);
    return device->write(reinterpret_cast<const char*>(data), length) == qint64(length) ? CAIRO_STATUS_SUCCESS
                                                                                        : CAIRO_STATUS_WRITE_ERROR;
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
    return QStringLiteral("%1 %2 could not be shown with the installed fonts and print as boxes, in %3. "
                          "Installing the Noto fonts (Debian packages fonts-noto-core and fonts-noto-cjk) "
                          "mends this.")
        .arg(missingGlyphs)
        .arg(missingGlyphs == 1 ? QStringLiteral("character") : QStringLiteral("characters"))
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
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_pdf_surface_create_for_stream(&writeToDevice, &out, pageWidth, pageHeight), &cairo_surface_destroy);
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

    m_glyphReport = {canvas.missingGlyphs(), canvas.textsWithMissingGlyphs()};
    cairo_tag_end(cr.get(), s_root);
    cr.reset();
    cairo_surface_finish(surface.get());
    const cairo_status_t status = cairo_surface_status(surface.get());
    if (status != CAIRO_STATUS_SUCCESS)
        throw KinfolioError(
            QStringLiteral("The PDF could not be written: %1").arg(QString::fromUtf8(cairo_status_to_string(status))));
}

QByteArray PdfDocument::toBytes()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    write(buffer);
    return bytes;
}
