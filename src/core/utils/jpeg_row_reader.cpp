#include "utils/jpeg_row_reader.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <csetjmp>
#include <jpeglib.h>
// After jpeglib.h: its configuration decides which messages jerror.h declares.
#include <jerror.h>

namespace {

// A progressive file can carry thousands of tiny scans that each cost a pass over the whole picture;
// real encoders write about ten. Beyond this the file is refused rather than decoded for minutes.
constexpr int maxScans = 500;

// Bounds the coefficient buffer of a progressive picture (the only large allocation libjpeg makes).
constexpr long maxDecoderMemory = 768L * 1024 * 1024;

struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void failDecoding(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// libjpeg reports damaged data as warnings and carries on with grey blocks. A photo that comes out
// partly grey is worse than no photo, so those warnings end the decoding. Other warnings (stray
// bytes before a marker, which some cameras write) leave the picture intact and are ignored.
void onMessage(j_common_ptr info, int level)
{
    if (level != -1)
        return;
    switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_NOT_SEQUENTIAL:
        failDecoding(info);
    default:
        break;
    }
}

void onProgress(j_common_ptr info)
{
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > maxScans)
        failDecoding(info);
}

} // namespace

struct JpegRowReader::State
{
    const QByteArray& bytes;
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    jpeg_progress_mgr progress{};
    bool headerRead = false;
};

JpegRowReader::JpegRowReader(const QByteArray& bytes)
    : m_state(std::make_unique<State>(State{bytes}))
{
    State& s = *m_state;
    s.info.err = jpeg_std_error(&s.errors.base);
    s.errors.base.error_exit = [](j_common_ptr info) { failDecoding(info); };
    s.errors.base.emit_message = onMessage;
    s.errors.base.output_message = [](j_common_ptr) {};
    s.progress.progress_monitor = onProgress;
    jpeg_create_decompress(&s.info);
    s.info.progress = &s.progress;
}

JpegRowReader::~JpegRowReader()
{
    jpeg_destroy_decompress(&m_state->info);
}

// The functions below call libjpeg, whose errors come back here through longjmp. Everything they
// hold across a libjpeg call is plain data, so jumping back skips no destructor.
JpegRowReader::Header JpegRowReader::readHeader(qint64 maxPixels)
{
    State& s = *m_state;
    if (s.bytes.isEmpty())
        return Header::Unusable;
    if (setjmp(s.errors.jump))
        return Header::Unusable;
    jpeg_mem_src(&s.info, reinterpret_cast<const unsigned char*>(s.bytes.constData()),
        static_cast<unsigned long>(s.bytes.size()));
    if (jpeg_read_header(&s.info, TRUE) != JPEG_HEADER_OK)
        return Header::Unusable;
    if (static_cast<qint64>(s.info.image_width) * s.info.image_height > maxPixels)
        return Header::Unusable;
    if (s.info.jpeg_color_space == JCS_CMYK || s.info.jpeg_color_space == JCS_YCCK)
        return Header::NotRgb;
    s.info.out_color_space = JCS_RGB;
    s.info.mem->max_memory_to_use = maxDecoderMemory;
    s.headerRead = true;
    return Header::Usable;
}

QSize JpegRowReader::size() const
{
    return {static_cast<int>(m_state->info.image_width), static_cast<int>(m_state->info.image_height)};
}

bool JpegRowReader::readRows(const std::function<void(int y, const uchar* rgb)>& sink)
{
    State& s = *m_state;
    if (!s.headerRead)
        return false;
    if (setjmp(s.errors.jump))
        return false;
    if (!jpeg_start_decompress(&s.info) || s.info.output_components != 3)
        return false;
    JSAMPARRAY row
        = (*s.info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&s.info), JPOOL_IMAGE, s.info.output_width * 3, 1);
    while (s.info.output_scanline < s.info.output_height) {
        const int y = static_cast<int>(s.info.output_scanline);
        if (jpeg_read_scanlines(&s.info, row, 1) != 1)
            return false;
        sink(y, row[0]);
    }
    // No jpeg_finish_decompress: a file that lacks only its end marker still holds the whole picture.
    return true;
}
