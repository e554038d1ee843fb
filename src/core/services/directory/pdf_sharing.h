#pragma once

#include "services/directory/directory_pdf_service.h"

#include <QCoroTask>
#include <QFuture>
#include <QString>

#include <functional>

class ShareSheet;

/// How the office's print-outs leave the program: laid out off the calling thread, then handed to the
/// share sheet.
namespace PdfSharing {

/// Finds the fonts off the calling thread (fontconfig may scan the font folders the first time), then
/// starts `render`, waits for it and hands its bytes to `shareSheet` as `fileName`. Completes when the
/// share sheet returns, with the characters no installed font could show; any error reaches the caller.
QCoro::Task<PdfGlyphReport> renderAndShare(
    std::function<QFuture<PdfRendering>()> render, QString fileName, ShareSheet& shareSheet);

/// The document written to bytes, with what its layout could not show.
PdfRendering rendered(PdfDocument document);

} // namespace PdfSharing
