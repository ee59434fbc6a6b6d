#pragma once

namespace Oskel::Stream
{

// A readable byte stream with a position. Implementations are not copyable.
class IInput
{
public:
    IInput() = default;
    virtual ~IInput() = default;
    IInput(const IInput&) = delete;
    IInput& operator=(const IInput&) = delete;

    virtual bool IsOk() const = 0;
    // Reads up to size bytes; LastRead() tells how many arrived.
    virtual IInput& Read(void* buffer, unsigned long size) = 0;
    virtual unsigned long LastRead() const = 0;
    // The new position, or -1 when pos cannot be reached.
    virtual long long SetPos(long long pos) = 0;
    virtual long long GetPos() const = 0;
    // Size in bytes.
    virtual long long GetSize() const = 0;
};

// A writable byte stream with a position. Implementations are not copyable.
class IOutput
{
public:
    IOutput() = default;
    virtual ~IOutput() = default;
    IOutput(const IOutput&) = delete;
    IOutput& operator=(const IOutput&) = delete;

    virtual bool IsOk() const = 0;
    // Writes size bytes; LastWrite() tells how many were transferred.
    virtual IOutput& Write(const void* data, unsigned long size) = 0;
    virtual unsigned long LastWrite() const = 0;
    virtual long long SetPos(long long pos) = 0;
    virtual long long GetPos() const = 0;
    virtual long long GetSize() const = 0;
    virtual bool Close() = 0;
};

} // namespace Oskel::Stream
