#include "Oskel/MIDI/Factory.h"

#include <wx/config.h>

namespace Oskel::MIDI
{

const char* const kRegKeyInputPath = "/MIDI/In/";
const char* const kRegKeyOutputPath = "/MIDI/Out/";
const char* const kRegKeyCommonPath = "/MIDI/Common/";
const char* const kRegKeyName = "Name";
const char* const kRegKeyBufferCnt = "BufferCnt";
const char* const kRegKeyBufferSize = "BufferSize";

namespace
{

const char* const kNoName = "<no name>";

} // namespace

// The current group is left at "/MIDI/Out/": the working folder is stored relative to it.
void CStreamSpec::ConfigRead()
{
    wxConfigBase* pConfig = wxConfigBase::Get();
    if (pConfig == nullptr)
        return;
    // Absolute keys: the store's current group is left as it was.
    const wxString in = kRegKeyInputPath;
    const wxString out = kRegKeyOutputPath;
    m_strInName = pConfig->Read(in + kRegKeyName, kNoName);
    m_nBufferCnt = static_cast<int32_t>(pConfig->ReadLong(in + kRegKeyBufferCnt, 8));
    m_nBufferSize = static_cast<int32_t>(pConfig->ReadLong(in + kRegKeyBufferSize, 2048));
    m_strOutName = pConfig->Read(out + kRegKeyName, kNoName);
}

void CStreamSpec::ConfigWrite() const
{
    wxConfigBase* pConfig = wxConfigBase::Get();
    if (pConfig == nullptr)
        return;
    const wxString in = kRegKeyInputPath;
    const wxString out = kRegKeyOutputPath;
    pConfig->Write(in + kRegKeyName, m_strInName);
    pConfig->Write(in + kRegKeyBufferCnt, static_cast<long>(m_nBufferCnt));
    pConfig->Write(in + kRegKeyBufferSize, static_cast<long>(m_nBufferSize));
    pConfig->Write(out + kRegKeyName, m_strOutName);
    // On the disk at once: a program that is killed later must not ask for the ports again.
    pConfig->Flush();
}

// ---------------------------------------------------------------------------------------------

CFactory& CFactory::Get()
{
    static CFactory s_factory;
    return s_factory;
}

std::unique_ptr<CStream> CFactory::Open(const CStreamSpec& spec, wxEvtHandler* pHandler, int id)
{
    // The stream's devices are made by CreateDevice, which catches their XMMBase exceptions:
    // a device that cannot be opened leaves the stream without it.
    return std::make_unique<CStream>(spec, pHandler, id);
}

std::unique_ptr<CStream> CFactory::OpenRegistry(wxEvtHandler* pHandler, int id)
{
    CStreamSpec spec;
    spec.ConfigRead();
    return Open(spec, pHandler, id);
}

} // namespace Oskel::MIDI
