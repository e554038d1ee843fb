/*
 * Runs font loading, rendering and sharing strictly one after another, each awaited before the
 * next starts, so render is not even called until the fonts are loaded.
 */
#include "services/directory/pdf_sharing.h"

#include "platform/share_sheet.h"
#include "services/directory/pdf_fonts.h"
#include "utils/off_thread.h"

#include <QCoroFuture>

QCoro::Task<PdfGlyphReport> PdfSharing::renderAndShare(
    std::function<QFuture<PdfRendering>()> render, QString fileName, ShareSheet& shareSheet)
{
    QFuture<void> fonts = runOffThread(&PdfFonts::loadFonts);
    co_await fonts;
    QFuture<PdfRendering> rendering = render();
    const PdfRendering result = co_await rendering;
    auto sharing = shareSheet.share(result.bytes, fileName);
    co_await sharing;
    co_return result.glyphs;
}

PdfRendering PdfSharing::rendered(PdfDocument document)
{
    // Written in a statement of its own, so that the glyph report is taken after the bytes exist.
    QByteArray bytes = document.toBytes();
    return {std::move(bytes), document.glyphReport()};
}
