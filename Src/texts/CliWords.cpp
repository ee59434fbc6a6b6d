/*
 * Builds kettro-cli's complaints about a missing or unknown command and turns raw bytes into text
 * fit for a terminal. Both complaints end in the same command list; the word the user typed is
 * escaped, the command names go in as given. The escaping walks the bytes once and, from 0x80 up,
 * asks a UTF-8 decoder whether a sequence there may pass unchanged.
 */
#include "CliWords.h"

#include <cstdio>

namespace CliWords
{
namespace
{
std::string CommandList(const std::vector<std::string>& commands)
{
    std::string list;
    for (const std::string& command : commands)
        list += (list.empty() ? "" : ", ") + command;
    return "(commands: " + list + "; see kettro-cli --help)";
}

// The length of the well-formed UTF-8 sequence at text[at] (2 to 4 bytes), or 0.
size_t SequenceAt(const std::string& text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    unsigned int min = 0;
    unsigned int code = 0;
    // 0xC0 and 0xC1 could start only overlong forms, and leads above 0xF4 only codes past
    // U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
        code = lead & 0x1Fu;
        min = 0x80;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        code = lead & 0x0Fu;
        min = 0x800;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        code = lead & 0x07u;
        min = 0x10000;
    }
    else
        return 0;
    // Checked before the loop, which would otherwise read past a sequence cut off at the end of
    // the text.
    if (at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i)
    {
        if ((byte(at + i) & 0xC0u) != 0x80u)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    // Refuses overlong forms and surrogates: E0 9F BF decodes to 0x7FF, below min 0x800, and ED A0
    // 80 to U+D800.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    // C1 control characters (U+0080 ... U+009F) reach a terminal as controls too.
    if (code <= 0x9F)
        return 0;
    return length;
}

std::string Hex(unsigned char byte)
{
    char text[5];
    std::snprintf(text, sizeof(text), "\\x%02X", byte);
    return text;
}
} // namespace

std::string UnknownCommand(const std::string& given, const std::vector<std::string>& commands)
{
    return "unknown command \"" + Escaped(given) + "\" " + CommandList(commands);
}

std::string NoCommand(const std::vector<std::string>& commands)
{
    return "no command given " + CommandList(commands);
}

std::string Escaped(const std::string& name)
{
    std::string shown;
    for (size_t at = 0; at < name.size();)
    {
        const auto byte = static_cast<unsigned char>(name[at]);
        if (byte >= 0x20 && byte < 0x7F)
        {
            // Doubled, so that a typed backslash and n cannot pass for an escaped newline.
            if (byte == '\\')
                shown += "\\\\";
            else
                shown += static_cast<char>(byte);
            ++at;
            continue;
        }
        if (byte >= 0x80)
        {
            if (const size_t length = SequenceAt(name, at); length > 0)
            {
                shown.append(name, at, length);
                at += length;
                continue;
            }
        }
        switch (byte)
        {
        case '\n':
            shown += "\\n";
            break;
        case '\t':
            shown += "\\t";
            break;
        case '\r':
            shown += "\\r";
            break;
        case 0x1B:
            shown += "\\e";
            break;
        default:
            shown += Hex(byte);
        }
        // Only one byte is used up, so what follows a broken lead is judged afresh: C3 41 shows as
        // \xC3A.
        ++at;
    }
    return shown;
}
} // namespace CliWords
