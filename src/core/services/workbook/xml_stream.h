#pragma once

#include <QString>

#include <string_view>

struct XML_ParserStruct;

/// Receives the events of one streamed XML part. Element and attribute names arrive without their
/// prefix: the parts of a workbook use several prefixes for the same names.
class XmlHandler
{
public:
    virtual ~XmlHandler() = default;
    /// `attributes` is the expat list: name, value, name, value, …, null.
    virtual void startElement(std::string_view name, const char** attributes) = 0;
    virtual void endElement(std::string_view name) = 0;
    virtual void characters(std::string_view text) = 0;
};

/// A streaming XML parser for one workbook part. Document type declarations are refused outright:
/// a workbook never needs one, and they are the door to entity-expansion attacks.
class XmlStream
{
public:
    XmlStream(XmlHandler& handler, QString partName);
    ~XmlStream();
    XmlStream(const XmlStream&) = delete;
    XmlStream& operator=(const XmlStream&) = delete;

    /// Parses the next chunk; `last` on the final one. Throws WorkbookError on malformed XML, a
    /// DOCTYPE, or an exception raised by the handler (which is passed on unchanged).
    void feed(const char* data, qsizetype size, bool last);

    /// The value of attribute `name` (prefix dropped), or null.
    static const char* attribute(const char** attributes, std::string_view name);
    /// The name without its prefix.
    static std::string_view localName(const char* name);

private:
    static void onStart(void* self, const char* name, const char** attributes);
    static void onEnd(void* self, const char* name);
    static void onText(void* self, const char* text, int length);
    static void onDoctype(void* self, const char*, const char*, const char*, int);
    static void onEntity(
        void* self, const char*, int, const char*, int, const char*, const char*, const char*, const char*);
    void stop(std::exception_ptr error);

    XML_ParserStruct* m_parser;
    XmlHandler& m_handler;
    QString m_partName;
    std::exception_ptr m_error;
};
