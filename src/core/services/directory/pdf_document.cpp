#include "services/directory/pdf_document.h"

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

void PdfDocument::addPage(PdfNodePtr content, Placement placement)
{
    m_parts.append({std::move(content), placement, false, {}});
}

void PdfDocument::addSection(PdfNodePtr header, QList<PdfBlock> blocks)
{
    m_parts.append({std::move(header), Placement::TopLeft, true, std::move(blocks)});
}

void PdfDocument::write(QIODevice& out)
{
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_pdf_surface_create_for_stream(&writeToDevice, &out, pageWidth, pageHeight), &cairo_surface_destroy);
    cairo_pdf_surface_restrict_to_version(surface.get(), CAIRO_PDF_VERSION_1_5);
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Kinfolio");
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), &cairo_destroy);
    PdfCanvas canvas(cr.get());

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

    for (Part& part : m_parts) {
        if (!part.isSection) {
            beginPage();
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
        auto beginSectionPage = [&] {
            beginPage();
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
                const QString what = block.label.isEmpty() ? QStringLiteral("A block of the document") : block.label;
                throw KinfolioError(QStringLiteral("%1 is too tall to fit on one page (%2 points, %3 available).")
                                        .arg(what)
                                        .arg(h, 0, 'f', 0)
                                        .arg(room, 0, 'f', 0));
            }
            if (!pageOpen || (pageHasBlocks && y + h > bottom + 1e-6))
                beginSectionPage();
            block.node->draw(canvas, marginX, y, contentWidth, h);
            // Drawn: let the block go, with the photo it may hold.
            block.node.reset();
            y += h;
            pageHasBlocks = true;
        }
        endPage();
    }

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
