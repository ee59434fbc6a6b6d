#pragma once
// The length-prefixed binary framing of a port:
//
//   bytes 0..3    total frame length, checksum included (32-bit big-endian)
//   bytes 4..15   protocol id, protocol version, message id (32-bit big-endian each)
//   16..n-3       payload in plain 8-bit form
//   n-2, n-1      CRC-16 of bytes 0..n-3, big-endian
//
// A frame has at least 18 bytes; its payload is its length minus 18.

#include <messaging/Port.h>

namespace Tirra
{
namespace Port
{

class CPortUSBBase : public CPortBase
{
public:
    // Checks, in this order, returning at the first failure: frame of at least 18 bytes whose
    // length field equals its size (else 3), CRC (2), protocol id at most 15 (4); then
    // dispatches and returns 0.
    int OnReceive(const CBitStreamI& stream) override;

    unsigned GetPrologSize() const override { return 16; }
    unsigned GetEpilogSize() const override { return 2; }
    unsigned GetType() const override { return 0; }
    int GetPeerRecvBufferSize() const override { return 0; }

    void MsgProlog(const CProtocolBase* protocol, CBitStreamO* stream, unsigned msgID,
                   SInfoO* info) override;
    void MsgEpilog(const CProtocolBase* protocol, CBitStreamO* stream) override;
    void MsgProlog(const CProtocolBase* protocol, const CBitStreamI& stream, unsigned msgID,
                   SInfoI* info) override;
    void MsgEpilog(const CProtocolBase* protocol, const CBitStreamI& stream) override;
};

} // namespace Port
} // namespace Tirra
