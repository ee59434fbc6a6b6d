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
    pConfig->SetPath(kRegKeyInputPath);
    m_strInName = pConfig->Read(kRegKeyName, kNoName);
    m_nBufferCnt = static_cast<int32_t>(pConfig->ReadLong(kRegKeyBufferCnt, 8));
    m_nBufferSize = static_cast<int32_t>(pConfig->ReadLong(kRegKeyBufferSize, 2048));
    pConfig->SetPath(kRegKeyOutputPath);
    m_strOutName = pConfig->Read(kRegKeyName, kNoName);
}

void CStreamSpec::ConfigWrite() const
{
    wxConfigBase* pConfig = wxConfigBase::Get();
    if (pConfig == nullptr)
        return;
    pConfig->SetPath(kRegKeyInputPath);
    pConfig->Write(kRegKeyName, m_strInName);
    pConfig->Write(kRegKeyBufferCnt, static_cast<long>(m_nBufferCnt));
    pConfig->Write(kRegKeyBufferSize, static_cast<long>(m_nBufferSize));
    pConfig->SetPath(kRegKeyOutputPath);
    pConfig->Write(kRegKeyName, m_strOutName);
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
