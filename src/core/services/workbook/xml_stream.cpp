/*
 * Runs one XML part through expat and turns its C callbacks into calls on an XmlHandler. C++
 * exceptions must not unwind through expat's C frames, so the element and text callbacks catch
 * what the handler throws, stop keeps it in m_error and halts the parser, and feed rethrows it
 * once XML_Parse has returned. Chunks must arrive in document order, since expat carries its state
 * from one call to the next.
 */
#include "xml_stream.h"

#include "workbook_error.h"

#include <expat.h>

#include <cstring>

namespace {

// Names are matched by their local part whatever their prefix ("x:c" and "c" alike): the parts of a
// workbook use one vocabulary under several prefixes, and resolving namespaces would cost a good
// share of the parsing time of a large sheet.
constexpr char prefixSeparator = ':';

} // namespace

XmlStream::XmlStream(XmlHandler& handler, QString partName)
    : m_parser(XML_ParserCreate(nullptr))
    , m_handler(handler)
    , m_partName(std::move(partName))
{
    if (!m_parser)
        throw WorkbookError(QStringLiteral("Out of memory while reading the workbook."));
    // Expat keeps this raw pointer and passes it back as self, so the object must stay at one
    // address while the parser lives.
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, &XmlStream::onStart, &XmlStream::onEnd);
    XML_SetCharacterDataHandler(m_parser, &XmlStream::onText);
    XML_SetStartDoctypeDeclHandler(m_parser, &XmlStream::onDoctype);
    XML_SetEntityDeclHandler(m_parser, &XmlStream::onEntity);
    XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlStream::~XmlStream()
{
    XML_ParserFree(m_parser);
}

std::string_view XmlStream::localName(const char* name)
{
    // Cuts at the last colon, so "r:id" gives "id". The view points into the caller's string and
    // must not outlive it.
    const char* separator = std::strrchr(name, prefixSeparator);
    return separator ? std::string_view(separator + 1) : std::string_view(name);
}

const char* XmlStream::attribute(const char** attributes, std::string_view name)
{
    // Names and values alternate, hence the step of two. The first match wins: for id="1"
    // r:id="rId1", asking for "id" returns "1".
    for (const char** a = attributes; a && *a; a += 2)
        if (localName(a[0]) == name)
            return a[1];
    return nullptr;
}

void XmlStream::stop(std::exception_ptr error)
{
    // Expat may still deliver a few callbacks after being stopped, such as the end of an empty
    // element, so the first error is kept as the real cause.
    if (!m_error)
        m_error = std::move(error);
    XML_StopParser(m_parser, XML_FALSE);
}

void XmlStream::onStart(void* self, const char* name, const char** attributes)
{
    auto* stream = static_cast<XmlStream*>(self);
    try {
        stream->m_handler.startElement(localName(name), attributes);
    } catch (...) {
        stream->stop(std::current_exception());
    }
}

void XmlStream::onEnd(void* self, const char* name)
{
    auto* stream = static_cast<XmlStream*>(self);
    try {
        stream->m_handler.endElement(localName(name));
    } catch (...) {
        stream->stop(std::current_exception());
    }
}

void XmlStream::onText(void* self, const char* text, int length)
{
    auto* stream = static_cast<XmlStream*>(self);
    try {
        stream->m_handler.characters(std::string_view(text, size_t(length)));
    } catch (...) {
        stream->stop(std::current_exception());
    }
}

void XmlStream::onDoctype(void* self, const char*, const char*, const char*, int)
{
    auto* stream = static_cast<XmlStream*>(self);
    stream->stop(std::make_exception_ptr(
        WorkbookError(QStringLiteral("The workbook's part %1 declares a document type, which a workbook never does; "
                                     "the file was not read.")
                          .arg(stream->m_partName))));
}

void XmlStream::onEntity(
    void* self, const char*, int, const char*, int, const char*, const char*, const char*, const char*)
{
    auto* stream = static_cast<XmlStream*>(self);
    stream->stop(std::make_exception_ptr(WorkbookError(
        QStringLiteral("The workbook's part %1 declares entities; the file was not read.").arg(stream->m_partName))));
}

void XmlStream::feed(const char* data, qsizetype size, bool last)
{
    // Expat takes int lengths: hand large chunks over in pieces.
    constexpr qsizetype piece = 1 << 20;
    // The body runs at least once, so an empty last chunk still tells expat that the document has
    // ended.
    do {
        const qsizetype n = std::min(size, piece);
        // With 2.5 MB and last set, the pieces are 1 MB, 1 MB and 0.5 MB, and the third alone is
        // marked final.
        const bool final = last && n == size;
        const XML_Status status = XML_Parse(m_parser, data, int(n), final ? XML_TRUE : XML_FALSE);
        // Checked before the status, because a stopped parser also reports failure and the
        // handler's own error would otherwise appear as malformed XML.
        if (m_error)
            std::rethrow_exception(m_error);
        if (status != XML_STATUS_OK)
            throw WorkbookError(
                QStringLiteral("The workbook is damaged: its part %1 is not well-formed XML (%2, line %3).")
                    .arg(m_partName, QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(m_parser))))
                    .arg(XML_GetCurrentLineNumber(m_parser)));
        data += n;
        size -= n;
    } while (size > 0);
}
