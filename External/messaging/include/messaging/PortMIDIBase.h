#pragma once
// The MIDI System Exclusive framing of a port:
//
//   F0 7D 7F model protocol-id protocol-version message-id payload... checksum F7
//
// The payload is 7-bit clean; the checksum byte is bits 15..9 of the CRC-16 of every byte
// before it, F0 included. A frame has at least 9 bytes; its payload is its length minus 9.

#include <messaging/Port.h>

namespace Tirra
{
namespace Port
{

class CPortMIDIBase : public CPortBase
{
public:
    // Result codes of the receive check beyond the framework's own.
    enum EMIDIResult : int
    {
        eResultMIDIError = 46,
        eResultNotVelmarMessage = 47,   // manufacturer byte is not 0x7D
        eResultUnknownMIDIMessage = 48, // addressed to another model
    };

    static constexpr unsigned char kManufacturerID = 0x7D;

    // modelID: written into byte 3 of every frame and checked on receipt; 0x7F on either side
    // matches every model.
    explicit CPortMIDIBase(unsigned char modelID) : m_nModelID(modelID) {}

    unsigned char GetModelID() const { return m_nModelID; }
    // Not part of the frame; kept for the concrete port.
    void SetChannel(unsigned char channel) { m_nChannel = channel; }
    unsigned char GetChannel() const { return m_nChannel; }

    // Checks, in this order, returning at the first failure: frame of at least 9 bytes (else 3),
    // manufacturer (47), model (48), checksum (2), protocol id at most 15 (4); then dispatches
    // and returns 0. A frame for a free slot reaches the placeholder and is ignored.
    int OnReceive(const CBitStreamI& stream) override;

    unsigned GetPrologSize() const override { return 7; }
    unsigned GetEpilogSize() const override { return 2; }
    int GetPeerRecvBufferSize() const override { return 0; }

    void MsgProlog(const CProtocolBase* protocol, CBitStreamO* stream, unsigned msgID) override;
    void MsgEpilog(const CProtocolBase* protocol, CBitStreamO* stream) override;
    void MsgProlog(const CProtocolBase* protocol, const CBitStreamI& stream, unsigned msgID,
                   SInfoI* info) override;
    void MsgEpilog(const CProtocolBase* protocol, const CBitStreamI& stream) override;

private:
    unsigned char m_nModelID;
    unsigned char m_nChannel = 0x7F;
};

} // namespace Port
} // namespace Tirra
