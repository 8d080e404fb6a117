#include "shared/StreamOut.h"

#include "shared/ConsoleOut.h"
#include "shared/CLocaleScope.h"

#include <cstdio>
#include <cstring>
#include <utility>

IStreamOut g_streamOut;

namespace {

// Length of `text` less a character cut off at its end: the bytes of a last
// multibyte sequence that has fewer bytes than its lead byte announces.
size_t WithoutCutCharacter(const char* text, size_t length)
{
    size_t lead = length;
    int continuation = 0;
    while (lead > 0 && continuation < 3 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) {
        --lead;
        ++continuation;
    }
    if (lead == 0)
        return length;
    const auto byte = static_cast<unsigned char>(text[lead - 1]);
    const size_t expected = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length - (lead - 1) < expected ? lead - 1 : length;
}

}  // namespace

IStreamOut::IStreamOut() : m_sink(std::make_unique<CConsoleOut>()) {}

IStreamOut::IStreamOut(std::unique_ptr<CStreamOut> sink) : m_sink(std::move(sink)) {}

void IStreamOut::SetSink(std::unique_ptr<CStreamOut> sink)
{
    m_sink = std::move(sink);
}

void IStreamOut::Output(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Log(LOG_NORMAL, format, args);
    va_end(args);
}

void IStreamOut::Error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Log(LOG_ERROR, format, args);
    va_end(args);
}

void IStreamOut::Warning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Log(LOG_WARNING, format, args);
    va_end(args);
}

void IStreamOut::Log(int level, const char* format, va_list args)
{
    if (!m_sink)
        return;
    const std::lock_guard<std::mutex> guard(m_sink->m_lock);
    int length;
    {
        const CLocaleScope cLocale;
        length = std::vsnprintf(m_buffer, sizeof m_buffer, format, args);
    }
    if (length < 0)
        return;
    if (static_cast<size_t>(length) >= sizeof m_buffer) {
        // Cut at 1023 bytes; a character the cut would split goes entirely.
        m_buffer[WithoutCutCharacter(m_buffer, sizeof m_buffer - 1)] = '\0';
    }
    m_sink->Write(level, m_buffer);
}
