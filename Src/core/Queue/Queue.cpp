/*
 * Runs the added steps in order, one for each call of Process, and keeps the current step alive so
 * that received data and result texts can reach it. After Process the caller asks
 * IsActionCompleted: a synchronous step can be followed at once, while an asynchronous one must
 * first get its answer, because the next Process destroys it.
 */
#include "Queue/Queue.h"

#include "Texts.h"

namespace Queue
{
EResult CQueueEntryBase::OnData(const Protocol::ProgDump::IProgDump::SData&)
{
    return eSuccess;
}

CQueue::~CQueue()
{
    m_pCurrent.reset();
    m_entries.clear();
}

void CQueue::Add(std::unique_ptr<CQueueEntryBase> entry)
{
    m_entries.push_back(std::move(entry));
}

EResult CQueue::Process()
{
    // Released before the end test, so after eQueueEmpty no step is current.
    m_pCurrent.reset();
    if (m_nIndex >= m_entries.size())
        return eQueueEmpty;
    // The emptied pointer keeps its place in m_entries, so the size remains the total that
    // GetProgress divides by.
    m_pCurrent = std::move(m_entries[m_nIndex++]);
    return m_pCurrent->Execute();
}

EResult CQueue::OnData(const Protocol::ProgDump::IProgDump::SData& data)
{
    return m_pCurrent ? m_pCurrent->OnData(data) : eSuccess;
}

bool CQueue::IsActionCompleted() const
{
    return !m_pCurrent || m_pCurrent->IsSynchronous();
}

unsigned int CQueue::GetProgress() const
{
    if (m_entries.empty())
        return 0;
    // The division in single precision is part of the result: 1 of 50 steps gives 1, not 2.
    const float share = float(m_nIndex) / float(m_entries.size());
    return static_cast<unsigned int>(double(share) * 100.0);
}

wxString CQueue::GetExecuteResultString() const
{
    return m_pCurrent ? m_pCurrent->GetResultString() : Texts::UnknownError();
}

wxString CQueue::GetExecuteDetailString() const
{
    return m_pCurrent ? m_pCurrent->GetDetailString() : wxString();
}

wxString CQueue::GetResultString(EResult result)
{
    switch (result)
    {
    case eSuccess:
        return "Success";
    case eQueueEmpty:
        return "Queue is empty";
    case eError:
        return "Error";
    default:
        return Texts::UnknownError();
    }
}
} // namespace Queue
