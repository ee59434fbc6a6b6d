/*
 * Turns a result code into a fixed English text for display or logs. The texts are string
 * literals, so the pointer stays valid for the whole run and must not be freed.
 */
#include "Oskel/FileStream/Result.h"

namespace Oskel::FileStream
{

const char* GetResultText(EResult result)
{
    switch (result)
    {
    case eSuccess:
        return "Success";
    case eError:
        return "Error";
    case eHeaderError:
        return "Header error";
    case eChecksumError:
        return "Checksum error (File seems broken)";
    case eArgumentError:
        return "Argument error";
    case eFileError:
        return "File error";
    case eInternalError:
        return "Internal error";
    case eTagError:
        return "Tag error";
    case eUnsupportedVersion:
        return "Unsupported version";
    case eMemoryError:
        return "Memory error";
    case eStreamOpenError:
        return "Stream open error";
    case eStreamReadError:
        return "Stream read error";
    case eStreamSeekError:
        return "Stream seek error";
    case eStreamEOFError:
        return "Stream EOF error";
    case eStreamError:
        return "Stream error";
    case eStreamCloseError:
        return "Stream close error";
    case eFileTooSmall:
        return "File is too small";
    case eStreamTypeError:
        return "Stream type error";
    case eUndefinedError:
    // Shares its text with any value that has no case, so the function never returns null. A newly
    // added code reads as "Undefined error" until it gets its own case here.
    default:
        return "Undefined error";
    }
}

} // namespace Oskel::FileStream
