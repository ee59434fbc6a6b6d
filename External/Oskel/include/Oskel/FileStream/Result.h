#pragma once

// Result codes of every file operation on program files. Plain C++: no toolkit.
namespace Oskel::FileStream
{

// Result of a file operation; GetResultText (or GetErrorString) gives its text.
enum EResult : int
{
    eSuccess = 0,
    eError = 1,
    eHeaderError = 2,
    eChecksumError = 3,
    eArgumentError = 4,
    eFileError = 5,
    eInternalError = 6, // a stream still being constructed
    eTagError = 7,
    eUnsupportedVersion = 8,
    eMemoryError = 9,
    eStreamOpenError = 10,
    eStreamReadError = 11,
    eUndefinedError = 12, // also: a write transferred fewer bytes than asked
    eStreamSeekError = 13,
    eStreamEOFError = 14,
    eStreamError = 15,
    eStreamCloseError = 16,
    eFileTooSmall = 17,
    eStreamTypeError = 18,
};

// The fixed English text of a result; "Undefined error" for 12 and every value above 18.
const char* GetResultText(EResult result);

} // namespace Oskel::FileStream
